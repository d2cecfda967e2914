/*
 * Provides the one real clock of the process. Both time reads use the Boost microsecond clocks.
 * SleepFor waits on a local condition variable that only the stop token can wake.
 */
#include "src/clock.h"

#include <condition_variable>
#include <mutex>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace utils {

namespace {

class RealClock : public Clock
{
public:
    boost::posix_time::ptime UniversalTime() override { return boost::posix_time::microsec_clock::universal_time(); }
    boost::posix_time::ptime LocalTime() override { return boost::posix_time::microsec_clock::local_time(); }

    void SleepFor(std::chrono::microseconds duration, std::stop_token stop) override
    {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // The predicate is never true, so the wait ends only at the timeout or when stop is
        // requested.
        wake.wait_for(lock, stop, duration, [] { return false; });
    }
};

} // namespace

Clock& SystemClock()
{
    static RealClock clock;
    return clock;
}

} // namespace utils
