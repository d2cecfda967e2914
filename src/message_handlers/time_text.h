#pragma once
// Readers of the undelimited digit times of FIX fields (SendingTime, MDEntryDate,
// MDEntryTime). They answer false for text that is not a valid date or time of day instead
// of throwing, so one bad field costs a delay value, not the stream.
#include <string_view>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

// YYYYMMDD.
bool ParseUndelimitedDate(std::string_view digits, boost::gregorian::date& out);
// HHMMSS followed by fraction digits of a second, read to microseconds.
bool ParseUndelimitedTimeOfDay(std::string_view digits, boost::posix_time::time_duration& out);
// YYYYMMDDHHMMSS followed by fraction digits.
bool ParseUndelimitedDateTime(std::string_view digits, boost::posix_time::ptime& out);
