#pragma once
// Writes every gap, out-of-order and duplicate report at once to the connection's gap report
// and to the process logger.
#include <cstdint>
#include <string>

#include "src/log/lock_logger.h"
#include "src/message_handlers/gap_printer_interface.h"

class GapPrinter : public IGapPrinter
{
public:
    GapPrinter(const std::string& feedName, Log::LockWriter& out, Log::LockLogger& logger);

    void OnGap(const Gap& gap, uint64_t received) override;
    void OnOutOfOrder(const boost::posix_time::ptime& time, const std::string& sendingTime, uint64_t prevSeqNum,
        uint64_t seqNum) override;
    void OnDuplicate(const boost::posix_time::ptime& time, const std::string& sendingTime, uint64_t prevSeqNum,
        uint64_t seqNum) override;

    // One report: text holds whole lines, the last one without its line end.
    void Out(const boost::posix_time::ptime& time, const std::string& text);

private:
    void OutOfSequence(const char* what, const boost::posix_time::ptime& time, const std::string& sendingTime,
        uint64_t prevSeqNum, uint64_t seqNum);

    std::string feedName_;
    Log::LockWriter& out_;
    Log::LockLogger& logger_;
    uint64_t loss_ = 0;
};
