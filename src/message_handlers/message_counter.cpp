/*
 * Runs one statistics worker thread per counter. Start launches WorkThread, which runs Run and
 * turns any exception into Fail. Run prints a header, then loops: it prints one line from the
 * shared atomics, and then samples the count once per slice to find the largest burst. Stop, which
 * the destructor also calls, requests the stop and joins the thread.
 */
#include "src/message_handlers/message_counter.h"

#include "Fast/Common/StandardError.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

MessageCounter::MessageCounter(Log::LockWriter& writer, int64_t timeout, utils::Clock& clock)
    : writer_(writer)
    , timeout_(timeout)
    , clock_(clock)
{}

MessageCounter::~MessageCounter()
{
    Stop();
}

void MessageCounter::Stop()
{
    stop_.request_stop();
    if (pThread_ && pThread_->joinable()) {
        pThread_->join();
    }
}

void MessageCounter::Start()
{
    // Only the first Start creates a thread. pThread_ stays set after Stop, so a later Start
    // creates nothing.
    if (!pThread_) {
        pThread_ = std::make_unique<std::thread>(&MessageCounter::WorkThread, this);
    }
}

void MessageCounter::WorkThread()
{
    try {
        Run();
        return;
    } catch (const std::exception& e) {
        Fail("Exception in MessageCounter::WorkThread: ", e.what());
    } catch (...) {
        Fail("Unexpected exception in MessageCounter::WorkThread", "");
    }
}

void MessageCounter::Fail(std::string_view text, std::string_view what)
{
    // Nothing here needs memory: the failure may be lack of it.
    try {
        std::lock_guard<Log::LockWriter> lock(writer_);
        writer_ << text << what << std::endl;
    } catch (...) {
        // the writer itself failed; standard error still gets the line
    }
    Fast::Common::writeErrorLine(text, what);
    // _Exit skips destructors, so this counter's Stop and join never run on this path.
    std::_Exit(1);
}

void MessageCounter::Run()
{
    {
        std::lock_guard<Log::LockWriter> lock(writer_);
        writer_ << "Format: local time: packets count, speed (packets/second), max. burst (packets per " << kSliceMs
                << " ms), avg. net delay (ms), avg. gate delay (ms)" << std::endl;
    }
    const std::stop_token stop = stop_.get_token();
    if (stop.stop_requested()) {
        return;
    }
    // A period shorter than one slice would print without pause and divide by zero: such
    // periods wait one slice and compute the speed over it.
    const int64_t slices = std::max<int64_t>(1, timeout_ / kSliceMs);
    const double period = timeout_ >= kSliceMs ? static_cast<double>(timeout_) / 1000.0
                                               : static_cast<double>(kSliceMs) / 1000.0;
    uint64_t prevCount = 0;
    uint64_t maxBurst = 0;
    uint64_t prevSample = 0;
    while (true) {
        {
            const uint64_t count = count_.load();
            const int64_t netDelay = netDelay_.exchange(0);
            const int64_t gateDelay = gateDelay_.exchange(0);
            const uint64_t gateDelayCount = gateDelayCount_.exchange(0);
            const double diff = static_cast<double>(count - prevCount);
            const auto speed = static_cast<uint64_t>(diff / period);
            // The sum in microseconds is divided per message and truncated to whole microseconds
            // before the conversion to ms: 3 messages with 4500 total give 1500, printed as 1.500.
            const double avgNet = count > prevCount
                ? static_cast<double>(static_cast<int64_t>(static_cast<double>(netDelay) / diff)) / 1000.0
                : 0.0;
            // Only messages with a nonzero gate delay are counted in this divisor.
            const double avgGate = gateDelayCount != 0
                ? static_cast<double>(gateDelay / static_cast<int64_t>(gateDelayCount)) / 1000.0
                : 0.0;
            // formatted apart so the shared stream keeps its own number format
            char numbers[128];
            // maxBurst printed here is from the previous period's slices, so the first line shows
            // 0.
            std::snprintf(numbers, sizeof numbers, ": %llu, %llu, %llu, %.3f, %.3f",
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(speed),
                static_cast<unsigned long long>(maxBurst), avgNet, avgGate);
            const std::string now = boost::posix_time::to_simple_string(clock_.LocalTime());
            std::lock_guard<Log::LockWriter> lock(writer_);
            writer_ << now << numbers << std::endl;
            prevCount = count;
        }
        maxBurst = 0;
        for (int64_t i = 0; i < slices; ++i) {
            if (stop.stop_requested()) {
                return;
            }
            const uint64_t sample = count_.load();
            // A prevSample of 0 means no earlier sample has been taken, and there is then no
            // difference to measure. The first slice of each period compares against the last
            // sample of the previous one.
            if (prevSample != 0) {
                maxBurst = std::max(maxBurst, sample - prevSample);
            }
            clock_.SleepFor(std::chrono::milliseconds(kSliceMs), stop);
            prevSample = sample;
        }
        if (stop.stop_requested()) {
            return;
        }
    }
}
