/*
 * OnGap stores each gap by receive time under mutex_. OnOutOfOrder subtracts late numbers from
 * every held gap they fall inside. A worker started in the constructor prints and drops gaps older
 * than kHoldMs every kPassMs. The destructor joins that worker before flushing the rest, so
 * PrintUntil never runs on two threads at once during teardown. Printing goes through printer_
 * while mutex_ is held.
 */
#include "src/message_handlers/gap_delayed_printer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>

#include <boost/date_time/posix_time/posix_time.hpp>

GapDelayedPrinter::GapDelayedPrinter(
    const std::string& feedName, Log::LockWriter& out, Log::LockLogger& logger, utils::Clock& clock)
    : printer_(feedName, out, logger)
    , logger_(logger)
    , clock_(clock)
{
    // Started last, in the body, so every member it uses is already built.
    pThread_ = std::make_unique<std::thread>(&GapDelayedPrinter::WorkThread, this);
}

GapDelayedPrinter::~GapDelayedPrinter()
{
    stop_.request_stop();
    if (pThread_ && pThread_->joinable()) {
        pThread_->join();
    }
    try {
        PrintUntil(boost::posix_time::pos_infin);
    } catch (const std::exception& e) {
        std::lock_guard<Log::LockLogger> lock(logger_);
        logger_ << Log::Error << "Exception in GapDelayedPrinter::~GapDelayedPrinter: " << e.what() << std::endl;
    }
}

void GapDelayedPrinter::OnGap(const Gap& gap, uint64_t received)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the latest gap's packet count is kept; every gap printed later reports this value.
    received_ = received;
    gaps_.emplace(gap.receiveTime_, gap);
}

void GapDelayedPrinter::OnOutOfOrder(const boost::posix_time::ptime&, const std::string&, uint64_t, uint64_t seqNum)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [time, gap] : gaps_) {
        // Bounds are strict because the gap's two end numbers did arrive; the find stops a
        // repeated late number from being subtracted twice. Example: gap (10, 14) of size 3 and
        // late 12 give size 2 and seqNums_ {12}.
        if (gap.beginSeqNum_ < seqNum && seqNum < gap.endSeqNum_
            && std::find(gap.seqNums_.begin(), gap.seqNums_.end(), seqNum) == gap.seqNums_.end()) {
            gap.Add(seqNum);
        }
    }
}

void GapDelayedPrinter::OnDuplicate(const boost::posix_time::ptime&, const std::string&, uint64_t, uint64_t) {}

void GapDelayedPrinter::PrintUntil(const boost::posix_time::ptime& limit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Gaps received exactly at limit stay held; pos_infin from the destructor takes them all.
    auto end = gaps_.lower_bound(limit);
    for (auto it = gaps_.begin(); it != end; it = gaps_.erase(it)) {
        // A gap that late messages filled completely is dropped without a report.
        if (it->second.Size() != 0) {
            printer_.OnGap(it->second, received_);
        }
    }
}

void GapDelayedPrinter::WorkThread()
{
    try {
        while (!stop_.stop_requested()) {
            // Example: at 12:00:00.500 the gaps received before 12:00:00.200 are printed.
            PrintUntil(clock_.UniversalTime() - boost::posix_time::milliseconds(kHoldMs));
            clock_.SleepFor(std::chrono::milliseconds(kPassMs), stop_.get_token());
        }
    } catch (const std::exception& e) {
        {
            std::lock_guard<Log::LockLogger> lock(logger_);
            logger_ << Log::Error << "Exception in GapDelayedPrinter::WorkThread: " << e.what() << std::endl;
        }
        // Ends the whole process at once with status 1, running no destructors or exit handlers.
        std::_Exit(1);
    } catch (...) {
        {
            std::lock_guard<Log::LockLogger> lock(logger_);
            logger_ << Log::Error << "Unexpected exception in GapDelayedPrinter::WorkThread" << std::endl;
        }
        std::_Exit(1);
    }
}
