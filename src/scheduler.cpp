/*
 * Implements the daily restart check and instantiates the scheduler over Brenwick. The constructor
 * marks the day of the latest restart moment before start as already served, so a run begun after
 * that moment waits for the next day. Each Due call then looks only at the window since the
 * previous check.
 */
#include "src/scheduler.h"

#include <boost/date_time/posix_time/posix_time.hpp>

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
    // A moment before the window was met by an earlier check, and one on lastDay_ would be a
    // second restart that day.
    if (moment < previous || moment.date() == lastDay_) {
        return false;
    }
    lastDay_ = moment.date();
    return true;
}

boost::posix_time::ptime DailyRestart::LatestBefore(boost::posix_time::ptime when) const
{
    const boost::posix_time::ptime today(when.date(), timeOfDay_);
    // With timeOfDay 03:00, when 02:00 gives yesterday 03:00, and when exactly 03:00 also gives
    // yesterday, since the comparison is strict.
    return today < when ? today : today - boost::gregorian::days(1);
}

template class BasicScheduler<Brenwick>;
