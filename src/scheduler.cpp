#include "src/scheduler.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <condition_variable>

namespace {

class SystemSchedulerClock : public SchedulerClock
{
public:
    boost::posix_time::ptime LocalNow() override { return boost::posix_time::microsec_clock::local_time(); }

    void Pause(std::chrono::milliseconds interval, std::stop_token stop) override
    {
        // Nothing but a stop request notifies: the wait ends after the interval or at the request.
        std::mutex mutex;
        std::condition_variable_any wakeUp;
        std::unique_lock lock(mutex);
        wakeUp.wait_for(lock, stop, interval, [] { return false; });
    }
};

} // namespace

SchedulerClock& SchedulerClock::System()
{
    static SystemSchedulerClock clock;
    return clock;
}

DailyRestart::DailyRestart(boost::posix_time::time_duration timeOfDay, boost::posix_time::ptime start)
    : timeOfDay_(timeOfDay)
    , reachable_(!timeOfDay.is_negative() && timeOfDay < boost::posix_time::hours(24))
    , previous_(start)
{
    if (reachable_) {
        lastDay_ = LatestBefore(start).date();
    }
}

bool DailyRestart::Due(boost::posix_time::ptime now)
{
    const boost::posix_time::ptime previous = previous_;
    previous_ = now;
    // A clock set back (or standing still) makes an empty window.
    if (!reachable_ || now <= previous) {
        return false;
    }
    const boost::posix_time::ptime moment = LatestBefore(now);
    if (moment < previous || moment.date() == lastDay_) {
        return false;
    }
    lastDay_ = moment.date();
    return true;
}

boost::posix_time::ptime DailyRestart::LatestBefore(boost::posix_time::ptime when) const
{
    const boost::posix_time::ptime today(when.date(), timeOfDay_);
    return today < when ? today : today - boost::gregorian::days(1);
}

template class BasicScheduler<Brenwick>;
