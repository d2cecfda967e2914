/*
 * Checks the digit readers for dates, date-times and times of day. Each number reader must agree
 * with its text reader on whether the digits are valid and on the value. Each text reader must
 * agree with Boost: a date counts days since 1970-01-01, a date-time is microseconds turned into a
 * ptime and back by FromMicros and ToMicros, and a time of day is microseconds since midnight.
 */
#include "src/message_handlers/time_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace {

namespace pt = boost::posix_time;

// The number readers must read a field's value exactly as the text readers read its digits:
// the text forms are the reference, the number forms what the gap hunter uses per message.
enum class Form { kDate, kDateTime };

struct DigitsCase
{
    Form form;
    uint64_t value;
    bool readable;
};

class UndelimitedDigits : public testing::TestWithParam<DigitsCase>
{};

TEST_P(UndelimitedDigits, NumberReadsAsItsText)
{
    const DigitsCase& c = GetParam();
    const bool date = c.form == Form::kDate;
    const std::string text = std::to_string(c.value);
    // Different starting values, so that matching results can't come from two outputs left
    // untouched.
    int64_t fromText = -1;
    int64_t fromNumber = -2;
    EXPECT_EQ(date ? ParseUndelimitedDate(text, fromText) : ParseUndelimitedDateTime(text, fromText), c.readable);
    EXPECT_EQ(date ? ParseDateNumber(c.value, fromNumber) : ParseDateTimeNumber(c.value, fromNumber), c.readable);
    if (!c.readable) {
        return;
    }
    EXPECT_EQ(fromNumber, fromText);
    if (date) {
        boost::gregorian::date day;
        ASSERT_TRUE(ParseUndelimitedDate(text, day));
        // For 19691231 this is -1: days before 1970-01-01 count negative.
        EXPECT_EQ(fromText, (day - boost::gregorian::date(1970, 1, 1)).days());
    } else {
        pt::ptime time;
        ASSERT_TRUE(ParseUndelimitedDateTime(text, time));
        EXPECT_EQ(FromMicros(fromText), time);
        EXPECT_EQ(ToMicros(time), fromText);
    }
}

// Leap days follow the Gregorian rules, 2000 yes and 1900 no; 1400 is the lowest year read; month,
// day and days per month are checked; seven or nine digits are refused. A date-time reads with
// fourteen digits and no fraction or with a fraction of three to five digits, while thirteen
// digits, month 13, hour 24 and second 60 are refused.
INSTANTIATE_TEST_SUITE_P(Values, UndelimitedDigits,
    testing::Values(DigitsCase { Form::kDate, 20240229, true }, DigitsCase { Form::kDate, 20230229, false },
        DigitsCase { Form::kDate, 20000229, true }, DigitsCase { Form::kDate, 19000229, false },
        DigitsCase { Form::kDate, 19700101, true }, DigitsCase { Form::kDate, 19691231, true },
        DigitsCase { Form::kDate, 14000101, true }, DigitsCase { Form::kDate, 13991231, false },
        DigitsCase { Form::kDate, 99991231, true }, DigitsCase { Form::kDate, 20241301, false },
        DigitsCase { Form::kDate, 20240001, false }, DigitsCase { Form::kDate, 20240100, false },
        DigitsCase { Form::kDate, 20240431, false }, DigitsCase { Form::kDate, 2024010, false },
        DigitsCase { Form::kDate, 202401011, false }, DigitsCase { Form::kDate, 0, false },
        // dates with times
        DigitsCase { Form::kDateTime, 20240102101112123ULL, true },
        DigitsCase { Form::kDateTime, 20240102091112123ULL, true },
        DigitsCase { Form::kDateTime, 202401021011121234ULL, true },
        DigitsCase { Form::kDateTime, 2024010210111212345ULL, true },
        DigitsCase { Form::kDateTime, 14000101000000000ULL, true },
        DigitsCase { Form::kDateTime, 99991231235959999ULL, true },
        DigitsCase { Form::kDateTime, 19600101000000001ULL, true },
        DigitsCase { Form::kDateTime, 20241302101112123ULL, false },
        DigitsCase { Form::kDateTime, 20240102241112123ULL, false },
        DigitsCase { Form::kDateTime, 20240102101160123ULL, false },
        DigitsCase { Form::kDateTime, 20240102101112ULL, true },
        DigitsCase { Form::kDateTime, 2024010210111ULL, false }));

struct TimeCase
{
    uint64_t value;
    bool readable;
    int64_t micros;
};

class TimeOfDayDigits : public testing::TestWithParam<TimeCase>
{};

TEST_P(TimeOfDayDigits, NumberReadsAsItsNinePaddedText)
{
    std::string text = std::to_string(GetParam().value);
    // Pads with leading zeros to nine digits; longer texts are left as they are.
    text.insert(0, text.size() < 9 ? 9 - text.size() : 0, '0');
    int64_t fromText = -1;
    int64_t fromNumber = -2;
    EXPECT_EQ(ParseUndelimitedTimeOfDay(text, fromText), GetParam().readable);
    EXPECT_EQ(ParseTimeOfDayNumber(GetParam().value, 9, fromNumber), GetParam().readable);
    if (GetParam().readable) {
        EXPECT_EQ(fromText, GetParam().micros);
        EXPECT_EQ(fromNumber, GetParam().micros);
    }
}

// 101112345 reads as 10:11:12.345, that is 36672 seconds plus 345 ms, so 36672345000 µs. Hour 24,
// minute 60, second 60 and the padded 099999999 with minute 99 are refused.
INSTANTIATE_TEST_SUITE_P(Values, TimeOfDayDigits,
    testing::Values(TimeCase { 101112345, true, 36672345000 }, TimeCase { 91112400, true, 33072400000 },
        TimeCase { 0, true, 0 }, TimeCase { 235959999, true, 86399999000 }, TimeCase { 240000000, false, 0 },
        TimeCase { 99999999, false, 0 }, TimeCase { 106000000, false, 0 }, TimeCase { 100060000, false, 0 },
        // more than nine digits: the fraction is read to six digits
        TimeCase { 1011123456789, true, 36672345678 },
        // seven digits pad to 001011121
        TimeCase { 1011121, true, 611121000 }));

} // namespace
