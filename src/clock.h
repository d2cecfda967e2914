#pragma once
// The time that timed workers read and sleep on: the program runs on the system clocks,
// tests hand in a clock they move by hand, so nothing waits on real time.
#include <chrono>
#include <stop_token>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace utils {

class Clock
{
public:
    virtual ~Clock() = default;

    // Now in UTC, microsecond resolution.
    virtual boost::posix_time::ptime UniversalTime() = 0;
    // Now in local time, microsecond resolution.
    virtual boost::posix_time::ptime LocalTime() = 0;
    // Sleeps for duration, or less when stop is requested meanwhile, so that an owner that
    // stops its worker does not wait out the sleep.
    virtual void SleepFor(std::chrono::microseconds duration, std::stop_token stop) = 0;
};

// The system's clocks, shared by the whole program.
Clock& SystemClock();

} // namespace utils
