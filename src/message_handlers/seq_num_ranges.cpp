/*
 * Keeps a map of disjoint, non-adjacent ranges keyed by their first number. Insert extends, merges
 * or adds a range, and Contains checks the one range that starts at or before the number.
 */
#include "src/message_handlers/seq_num_ranges.h"

#include <iterator>
#include <limits>

SeqNumRanges::SeqNumRanges(size_t maxRanges)
    : maxRanges_(maxRanges == 0 ? 1 : maxRanges)
{}

void SeqNumRanges::Insert(uint64_t seq)
{
    // Numbers mostly arrive in rising order: extend the last range without a search.
    if (!ranges_.empty()) {
        auto last = std::prev(ranges_.end());
        // seq != 0 keeps seq - 1 from wrapping to the largest value.
        if (seq != 0 && last->second == seq - 1) {
            last->second = seq;
            return;
        }
    }
    auto next = ranges_.upper_bound(seq);
    if (next != ranges_.begin()) {
        auto prev = std::prev(next);
        if (seq <= prev->second) {
            return;
        }
        // Example: with [1,3] and [5,7] held, inserting 4 extends [1,3] and then absorbs [5,7]
        // into [1,7].
        if (prev->second == seq - 1) {
            prev->second = seq;
            if (next != ranges_.end() && next->first == seq + 1) {
                prev->second = next->second;
                ranges_.erase(next);
            }
            return;
        }
    }
    // Map keys cannot change, so a range that grows downward is erased and put back under its new
    // first number.
    if (next != ranges_.end() && seq != std::numeric_limits<uint64_t>::max() && next->first == seq + 1) {
        const uint64_t last = next->second;
        ranges_.erase(next);
        ranges_.emplace(seq, last);
        return;
    }
    ranges_.emplace_hint(next, seq, seq);
    // The lowest ranges go first, and that can be the one just added.
    while (ranges_.size() > maxRanges_) {
        ranges_.erase(ranges_.begin());
    }
}

bool SeqNumRanges::Contains(uint64_t seq) const
{
    auto next = ranges_.upper_bound(seq);
    if (next == ranges_.begin()) {
        return false;
    }
    return seq <= std::prev(next)->second;
}
