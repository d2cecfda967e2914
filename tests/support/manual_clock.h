#pragma once
// A clock that moves only when the test moves it. A worker sleeping on it wakes once the
// clock has passed its wake-up time, so a test steps a timed worker pass by pass and waits
// on the worker's next sleep instead of on real time.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "src/clock.h"

namespace testfast {

class ManualClock : public utils::Clock
{
public:
    // Local time runs this far ahead of UTC, so that a mix-up of the two shows.
    static inline const boost::posix_time::time_duration kLocalOffset = boost::posix_time::hours(3);
    // Only reached when a worker failed to come back to its sleep.
    static constexpr std::chrono::seconds kDeadline { 30 };

    explicit ManualClock(boost::posix_time::ptime utc)
        : now_(utc)
    {}

    boost::posix_time::ptime UniversalTime() override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }
    boost::posix_time::ptime LocalTime() override
    {
        std::lock_guard lock(mutex_);
        return now_ + kLocalOffset;
    }

    void SleepFor(std::chrono::microseconds duration, std::stop_token stop) override
    {
        std::unique_lock lock(mutex_);
        const boost::posix_time::ptime wake = now_ + boost::posix_time::microseconds(duration.count());
        ++sleeps_;
        ++sleeping_;
        changed_.notify_all();
        changed_.wait(lock, stop, [&] { return now_ >= wake; });
        --sleeping_;
    }

    // Waits until the sleeps begun so far number at least count; false at the deadline.
    bool WaitForSleeps(size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] { return sleeps_ >= count; });
    }

    // Moves the clock on and waits until the one worker sleeping on it has done its next
    // pass and gone back to sleep; false at the deadline.
    bool Step(boost::posix_time::time_duration by)
    {
        std::unique_lock lock(mutex_);
        const size_t next = sleeps_ + 1;
        now_ += by;
        changed_.notify_all();
        return changed_.wait_for(lock, kDeadline, [&] { return sleeps_ >= next; });
    }

    // Moves the clock on without waiting for anyone.
    void Advance(boost::posix_time::time_duration by)
    {
        std::lock_guard lock(mutex_);
        now_ += by;
        changed_.notify_all();
    }

    size_t Sleeps()
    {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

    // Workers asleep on the clock now.
    size_t Sleeping()
    {
        std::lock_guard lock(mutex_);
        return sleeping_;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    boost::posix_time::ptime now_;
    size_t sleeps_ = 0;
    size_t sleeping_ = 0;
};

// A clock whose reading fails, as a timed worker's streams or locks could: with a standard
// exception ("clock failed") or with one of no standard type.
class FailingClock : public ManualClock
{
public:
    explicit FailingClock(bool standard)
        : ManualClock(boost::posix_time::ptime(boost::gregorian::date(2024, 1, 2)))
        , standard_(standard)
    {}
    boost::posix_time::ptime UniversalTime() override { return Fail(); }
    boost::posix_time::ptime LocalTime() override { return Fail(); }

private:
    boost::posix_time::ptime Fail()
    {
        if (standard_) {
            throw std::runtime_error("clock failed");
        }
        throw 7;
    }
    bool standard_;
};

// How a timed worker fails on a FailingClock, and the line it then writes.
struct ClockFailure
{
    std::string name;
    bool standard;
    std::string line;
};

// Both failures of the named worker class: a standard exception and one of no standard type.
inline std::vector<ClockFailure> ClockFailures(const std::string& worker)
{
    return { { "StandardException", true, "Exception in " + worker + "::WorkThread: clock failed" },
        { "OtherException", false, "Unexpected exception in " + worker + "::WorkThread" } };
}

} // namespace testfast
