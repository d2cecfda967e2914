/*
 * Reads undelimited YYYYMMDD and HHMMSS-plus-fraction fields, either from text or from the decimal
 * digits of an integer. Both paths split the digits into parts and check them in DateFromParts and
 * TimeFromParts. They give days since 1970-01-01 and microseconds since midnight, joined as days *
 * kMicrosPerDay + time. The boost-typed overloads call the integer ones and convert from kEpoch.
 */
#include "src/message_handlers/time_text.h"

namespace {

const boost::posix_time::ptime kEpoch(boost::gregorian::date(1970, 1, 1));

bool AllDigits(std::string_view text)
{
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// No digit check here: callers pass text that AllDigits has passed, of at most four digits, so int
// cannot overflow.
int Number(std::string_view digits)
{
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

constexpr uint64_t kPowersOfTen[] = { 1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
    100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL,
    100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL, 1000000000000000000ULL,
    10000000000000000000ULL };

// Counts digits against rising powers: 999 gives 3 and 1000 gives 4. The cap of 20 matches the
// widest uint64_t and keeps the index within the table.
unsigned DigitCount(uint64_t value)
{
    unsigned count = 1;
    while (count < 20 && value >= kPowersOfTen[count]) {
        ++count;
    }
    return count;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day)
{
    // Counting years from March puts the leap day at a year's end. Trace for 1970-01-01: year
    // 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 * 146097 + 135080 - 719468
    // gives 0.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Months from March are numbered 0 to 11 (January is 10, February 11), and (153 * m + 2) / 5
    // gives the days before that month; April, with m = 1, gives 31.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool DateFromParts(int year, int month, int day, int64_t& days)
{
    // The end-of-month check rejects dates such as February 30. The year range is the one
    // boost::gregorian::date accepts, so the date overloads do not throw.
    if (year < 1400 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > boost::gregorian::gregorian_calendar::end_of_month_day(
               static_cast<unsigned short>(year), static_cast<unsigned short>(month))) {
        return false;
    }
    days = DaysFromCivil(year, month, day);
    return true;
}

bool TimeFromParts(int hours, int minutes, int seconds, int64_t fractionMicros, int64_t& micros)
{
    // The parts come from digits, so none is negative; a leap second of 60 is rejected.
    if (hours > 23 || minutes > 59 || seconds > 59) {
        return false;
    }
    micros = ((int64_t { hours } * 60 + minutes) * 60 + seconds) * 1'000'000 + fractionMicros;
    return true;
}

// The first six digits of a fraction of `count` digits, as microseconds.
int64_t FractionMicros(uint64_t fraction, unsigned count)
{
    // Example: fraction 5 of 1 digit gives 500000; 123456789 of 9 digits gives 123456, and the
    // rest is dropped.
    return count <= 6 ? static_cast<int64_t>(fraction * kPowersOfTen[6 - count])
                      : static_cast<int64_t>(fraction / kPowersOfTen[count - 6]);
}

// Digits of `count` digits (at least 6) read as HHMMSS and a fraction.
bool TimeOfDayOfDigits(uint64_t value, unsigned count, int64_t& micros)
{
    // Example: 123045500 of 9 digits gives hours 12, minutes 30, seconds 45 and a fraction of 500
    // over 3 digits, that is 500000 microseconds.
    const auto hours = static_cast<int>(value / kPowersOfTen[count - 2]);
    const auto minutes = static_cast<int>(value / kPowersOfTen[count - 4] % 100);
    const auto seconds = static_cast<int>(value / kPowersOfTen[count - 6] % 100);
    return TimeFromParts(hours, minutes, seconds, FractionMicros(value % kPowersOfTen[count - 6], count - 6), micros);
}

} // namespace

bool ParseUndelimitedDate(std::string_view digits, int64_t& days)
{
    if (digits.size() != 8 || !AllDigits(digits)) {
        return false;
    }
    return DateFromParts(Number(digits.substr(0, 4)), Number(digits.substr(4, 2)), Number(digits.substr(6, 2)), days);
}

bool ParseUndelimitedTimeOfDay(std::string_view digits, int64_t& micros)
{
    if (digits.size() < 6 || !AllDigits(digits)) {
        return false;
    }
    std::string_view fraction = digits.substr(6);
    int64_t fractionMicros = 0;
    // Reads exactly six fraction digits, padding with zeros and dropping any beyond: "123" gives
    // 123000.
    for (size_t i = 0; i < 6; ++i) {
        fractionMicros = fractionMicros * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    }
    return TimeFromParts(
        Number(digits.substr(0, 2)), Number(digits.substr(2, 2)), Number(digits.substr(4, 2)), fractionMicros, micros);
}

bool ParseUndelimitedDateTime(std::string_view digits, int64_t& micros)
{
    int64_t days = 0;
    int64_t time = 0;
    if (digits.size() < 14 || !ParseUndelimitedDate(digits.substr(0, 8), days)
        || !ParseUndelimitedTimeOfDay(digits.substr(8), time)) {
        return false;
    }
    micros = days * kMicrosPerDay + time;
    return true;
}

bool ParseUndelimitedDate(std::string_view digits, boost::gregorian::date& out)
{
    int64_t days = 0;
    if (!ParseUndelimitedDate(digits, days)) {
        return false;
    }
    out = kEpoch.date() + boost::gregorian::days(days);
    return true;
}

bool ParseUndelimitedTimeOfDay(std::string_view digits, boost::posix_time::time_duration& out)
{
    int64_t micros = 0;
    if (!ParseUndelimitedTimeOfDay(digits, micros)) {
        return false;
    }
    out = boost::posix_time::microseconds(micros);
    return true;
}

bool ParseUndelimitedDateTime(std::string_view digits, boost::posix_time::ptime& out)
{
    int64_t micros = 0;
    if (!ParseUndelimitedDateTime(digits, micros)) {
        return false;
    }
    out = FromMicros(micros);
    return true;
}

bool ParseDateNumber(uint64_t value, int64_t& days)
{
    // An integer has no leading zeros, so eight digits mean a year of 1000 or more; DateFromParts
    // narrows this further.
    if (value < 10'000'000 || value > 99'999'999) {
        return false;
    }
    return DateFromParts(
        static_cast<int>(value / 10000), static_cast<int>(value / 100 % 100), static_cast<int>(value % 100), days);
}

bool ParseTimeOfDayNumber(uint64_t value, unsigned minWidth, int64_t& micros)
{
    // The bounds keep every power used within the table. A narrower value is read as left-padded:
    // 93000 with minWidth 6 gives 09:30:00.
    if (minWidth < 6 || minWidth > 19) {
        return false;
    }
    const unsigned width = value < kPowersOfTen[minWidth] ? minWidth : DigitCount(value);
    return TimeOfDayOfDigits(value, width, micros);
}

bool ParseDateTimeNumber(uint64_t value, int64_t& micros)
{
    const unsigned count = DigitCount(value);
    int64_t days = 0;
    int64_t time = 0;
    // The leading eight digits are the date, and the rest are the time of day with its fraction.
    if (count < 14 || !ParseDateNumber(value / kPowersOfTen[count - 8], days)
        || !TimeOfDayOfDigits(value % kPowersOfTen[count - 8], count - 8, time)) {
        return false;
    }
    micros = days * kMicrosPerDay + time;
    return true;
}

int64_t ToMicros(const boost::posix_time::ptime& time)
{
    return (time - kEpoch).total_microseconds();
}

boost::posix_time::ptime FromMicros(int64_t micros)
{
    return kEpoch + boost::posix_time::microseconds(micros);
}
