#pragma once
// Where the gap hunter reports gaps, out-of-order and duplicate messages.
#include <cstdint>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "src/message_handlers/gap.h"

class IGapPrinter
{
public:
    // received: messages the gap hunter has received so far.
    virtual void OnGap(const Gap& gap, uint64_t received) = 0;
    // A number not above the last accepted one and not seen before.
    virtual void OnOutOfOrder(
        const boost::posix_time::ptime& time, const std::string& sendingTime, uint64_t prevSeqNum, uint64_t seqNum)
        = 0;
    // A number seen before.
    virtual void OnDuplicate(
        const boost::posix_time::ptime& time, const std::string& sendingTime, uint64_t prevSeqNum, uint64_t seqNum)
        = 0;
    virtual ~IGapPrinter() = default;
};
