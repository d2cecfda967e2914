#pragma once
// Accepted sequence numbers kept as ranges of consecutive numbers, so memory grows with the
// number of gaps rather than of messages; beyond a cap the lowest ranges are forgotten.
#include <cstddef>
#include <cstdint>
#include <map>

class SeqNumRanges
{
public:
    static constexpr size_t kDefaultMaxRanges = 65536;

    explicit SeqNumRanges(size_t maxRanges = kDefaultMaxRanges);

    void Insert(uint64_t seq);
    bool Contains(uint64_t seq) const;
    void Clear() { ranges_.clear(); }
    // Number of ranges held.
    size_t Ranges() const { return ranges_.size(); }

private:
    // first number of a range -> its last number
    std::map<uint64_t, uint64_t> ranges_;
    size_t maxRanges_;
};
