#pragma once
// One sequence gap found by the gap hunter, with the missing numbers that arrived late.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

struct Gap
{
    using OutOfOrderSeqNums = std::vector<uint64_t>;

    boost::posix_time::ptime receiveTime_;
    std::string beginSendingTime_;
    std::string endSendingTime_;
    uint64_t beginSeqNum_ = 0;
    uint64_t endSeqNum_ = 0;
    uint64_t size_ = 0;
    OutOfOrderSeqNums seqNums_;

    // A missing number arrived late: one number fewer is missing.
    void Add(uint64_t seq)
    {
        --size_;
        seqNums_.push_back(seq);
    }
    uint64_t Size() const { return size_; }
    void SortOutOfOrderSeqNums();
    bool operator<(const Gap& other) const { return receiveTime_ < other.receiveTime_; }
};

// The gap text of the reports (one line, without line end).
std::ostream& operator<<(std::ostream& out, const Gap& gap);
