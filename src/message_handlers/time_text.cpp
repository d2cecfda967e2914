#include "src/message_handlers/time_text.h"

namespace {

bool AllDigits(std::string_view text)
{
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

int Number(std::string_view digits)
{
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

bool ParseUndelimitedDate(std::string_view digits, boost::gregorian::date& out)
{
    if (digits.size() != 8 || !AllDigits(digits)) {
        return false;
    }
    const int year = Number(digits.substr(0, 4));
    const int month = Number(digits.substr(4, 2));
    const int day = Number(digits.substr(6, 2));
    if (year < 1400 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > boost::gregorian::gregorian_calendar::end_of_month_day(
               static_cast<unsigned short>(year), static_cast<unsigned short>(month))) {
        return false;
    }
    out = boost::gregorian::date(
        static_cast<unsigned short>(year), static_cast<unsigned short>(month), static_cast<unsigned short>(day));
    return true;
}

bool ParseUndelimitedTimeOfDay(std::string_view digits, boost::posix_time::time_duration& out)
{
    if (digits.size() < 6 || !AllDigits(digits)) {
        return false;
    }
    const int hours = Number(digits.substr(0, 2));
    const int minutes = Number(digits.substr(2, 2));
    const int seconds = Number(digits.substr(4, 2));
    if (hours > 23 || minutes > 59 || seconds > 59) {
        return false;
    }
    std::string_view fraction = digits.substr(6);
    int64_t micros = 0;
    for (size_t i = 0; i < 6; ++i) {
        micros = micros * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    }
    out = boost::posix_time::hours(hours) + boost::posix_time::minutes(minutes) + boost::posix_time::seconds(seconds)
        + boost::posix_time::microseconds(micros);
    return true;
}

bool ParseUndelimitedDateTime(std::string_view digits, boost::posix_time::ptime& out)
{
    boost::gregorian::date date;
    boost::posix_time::time_duration time;
    if (digits.size() < 14 || !ParseUndelimitedDate(digits.substr(0, 8), date)
        || !ParseUndelimitedTimeOfDay(digits.substr(8), time)) {
        return false;
    }
    out = boost::posix_time::ptime(date, time);
    return true;
}
