#pragma once
// Readers of the undelimited digit times of FIX fields (SendingTime, MDEntryDate,
// MDEntryTime). They answer false for text that is not a valid date or time of day instead
// of throwing, so one bad field costs a delay value, not the stream.
#include <cstdint>
#include <string_view>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

constexpr int64_t kMicrosPerDay = 86'400'000'000;

// YYYYMMDD.
bool ParseUndelimitedDate(std::string_view digits, boost::gregorian::date& out);
// HHMMSS followed by fraction digits of a second, read to microseconds.
bool ParseUndelimitedTimeOfDay(std::string_view digits, boost::posix_time::time_duration& out);
// YYYYMMDDHHMMSS followed by fraction digits.
bool ParseUndelimitedDateTime(std::string_view digits, boost::posix_time::ptime& out);

// The same readers with plain numbers for results, for the per-message paths: days since
// 1970-01-01, microseconds since midnight, microseconds since 1970-01-01 00:00 (UTC).
bool ParseUndelimitedDate(std::string_view digits, int64_t& days);
bool ParseUndelimitedTimeOfDay(std::string_view digits, int64_t& micros);
bool ParseUndelimitedDateTime(std::string_view digits, int64_t& micros);

// The decimal digits of a number read as the text readers read them, without making the text.
// The time of day takes the digits left-padded with "0" to at least minWidth characters.
bool ParseDateNumber(uint64_t value, int64_t& days);
bool ParseTimeOfDayNumber(uint64_t value, unsigned minWidth, int64_t& micros);
bool ParseDateTimeNumber(uint64_t value, int64_t& micros);

// Microseconds since 1970-01-01 00:00 and back.
int64_t ToMicros(const boost::posix_time::ptime& time);
boost::posix_time::ptime FromMicros(int64_t micros);
