#pragma once
// Counts messages and sums their delays lock-free; a worker of its own prints one
// statistics line per period.
#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string_view>
#include <thread>

#include "src/clock.h"
#include "src/log/lock_logger.h"

class MessageCounter
{
public:
    static constexpr int64_t kSliceMs = 100;

    // timeout: the statistics period in milliseconds. The worker reads the time and sleeps
    // on clock.
    MessageCounter(Log::LockWriter& writer, int64_t timeout, utils::Clock& clock = utils::SystemClock());
    ~MessageCounter();
    MessageCounter(const MessageCounter&) = delete;
    MessageCounter& operator=(const MessageCounter&) = delete;

    // Starts the worker unless it already runs.
    void Start();
    // Ends the worker and waits for it: nothing is written after Stop returns. No final line.
    void Stop();
    // One message with its network and gate delays in microseconds.
    void Add(int64_t netDelay, int64_t gateDelay)
    {
        count_.fetch_add(1, std::memory_order_relaxed);
        netDelay_.fetch_add(netDelay, std::memory_order_relaxed);
        gateDelay_.fetch_add(gateDelay, std::memory_order_relaxed);
        if (gateDelay != 0) {
            gateDelayCount_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // One message without delays.
    void Count() { count_.fetch_add(1, std::memory_order_relaxed); }
    // Messages counted since construction.
    uint64_t Total() const { return count_.load(std::memory_order_relaxed); }

    void WorkThread();

private:
    // Writes the failure line and ends the process with status 1.
    [[noreturn]] void Fail(std::string_view text, std::string_view what);
    void Run();

    std::stop_source stop_;
    // Written by every handler thread; the worker reads them. count_ is never reset; the
    // others are read and reset in one exchange each, so no addition falls between the two.
    std::atomic<uint64_t> count_ { 0 };
    std::atomic<uint64_t> gateDelayCount_ { 0 };
    std::atomic<int64_t> netDelay_ { 0 };
    std::atomic<int64_t> gateDelay_ { 0 };
    std::unique_ptr<std::thread> pThread_;
    Log::LockWriter& writer_;
    int64_t timeout_;
    utils::Clock& clock_;
};
