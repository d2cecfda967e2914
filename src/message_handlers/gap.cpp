/*
 * Sorts a gap's late sequence numbers and writes a gap as one report line: period, bounding
 * numbers, count still missing, then any late numbers, each followed by ", ".
 */
#include "src/message_handlers/gap.h"

#include <algorithm>

void Gap::SortOutOfOrderSeqNums()
{
    std::sort(seqNums_.begin(), seqNums_.end());
}

std::ostream& operator<<(std::ostream& out, const Gap& gap)
{
    out << "Period: [" << gap.beginSendingTime_ << ", " << gap.endSendingTime_ << "]"
        << ", Gap: (" << gap.beginSeqNum_ << ", " << gap.endSeqNum_ << ")"
        << ", Gap size: " << gap.size_;
    if (!gap.seqNums_.empty()) {
        out << ", Out-Of-Order SeqNums: ";
        for (uint64_t seq : gap.seqNums_) {
            out << seq << ", ";
        }
    }
    return out;
}
