#pragma once
// Holds each gap for 300 ms so that late messages can still be subtracted from it, then
// prints what is still missing; out-of-order and duplicate messages print nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "src/clock.h"
#include "src/message_handlers/gap_printer.h"

class GapDelayedPrinter : public IGapPrinter
{
public:
    // Gaps held by receive time; equal times are kept in arrival order.
    using Gaps = std::multimap<boost::posix_time::ptime, Gap>;

    // The worker reads the time and sleeps on clock.
    GapDelayedPrinter(const std::string& feedName, Log::LockWriter& out, Log::LockLogger& logger,
        utils::Clock& clock = utils::SystemClock());
    // Stops the worker, then prints every gap still held, so a file run loses no report.
    ~GapDelayedPrinter() override;

    void OnGap(const Gap& gap, uint64_t received) override;
    void OnOutOfOrder(const boost::posix_time::ptime& time, const std::string& sendingTime, uint64_t prevSeqNum,
        uint64_t seqNum) override;
    void OnDuplicate(const boost::posix_time::ptime& time, const std::string& sendingTime, uint64_t prevSeqNum,
        uint64_t seqNum) override;

    static constexpr int64_t kHoldMs = 300;
    // The worker looks for gaps whose hold has ended this often.
    static constexpr int64_t kPassMs = 100;

private:
    void WorkThread();
    // Prints (when something is still missing) and drops the held gaps received before limit.
    void PrintUntil(const boost::posix_time::ptime& limit);

    std::mutex mutex_;
    Gaps gaps_;
    uint64_t received_ = 0;
    std::stop_source stop_;
    std::unique_ptr<std::thread> pThread_;
    GapPrinter printer_;
    Log::LockLogger& logger_;
    utils::Clock& clock_;
};
