#include "src/message_handlers/time_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace {

namespace pt = boost::posix_time;

// The number readers must read a field's value exactly as the text readers read its digits:
// the text forms are the reference, the number forms what the gap hunter uses per message.
struct DigitsCase
{
    uint64_t value;
    bool readable;
};

class DateDigits : public testing::TestWithParam<DigitsCase>
{};

TEST_P(DateDigits, NumberReadsAsItsText)
{
    const std::string text = std::to_string(GetParam().value);
    int64_t fromText = -1;
    int64_t fromNumber = -2;
    EXPECT_EQ(ParseUndelimitedDate(text, fromText), GetParam().readable);
    EXPECT_EQ(ParseDateNumber(GetParam().value, fromNumber), GetParam().readable);
    if (GetParam().readable) {
        EXPECT_EQ(fromNumber, fromText);
        boost::gregorian::date date;
        ASSERT_TRUE(ParseUndelimitedDate(text, date));
        EXPECT_EQ(fromText, (date - boost::gregorian::date(1970, 1, 1)).days());
    }
}

INSTANTIATE_TEST_SUITE_P(Values, DateDigits,
    testing::Values(DigitsCase { 20240229, true }, DigitsCase { 20230229, false }, DigitsCase { 20000229, true },
        DigitsCase { 19000229, false }, DigitsCase { 19700101, true }, DigitsCase { 19691231, true },
        DigitsCase { 14000101, true }, DigitsCase { 13991231, false }, DigitsCase { 99991231, true },
        DigitsCase { 20241301, false }, DigitsCase { 20240001, false }, DigitsCase { 20240100, false },
        DigitsCase { 20240431, false }, DigitsCase { 2024010, false }, DigitsCase { 202401011, false },
        DigitsCase { 0, false }));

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

INSTANTIATE_TEST_SUITE_P(Values, TimeOfDayDigits,
    testing::Values(TimeCase { 101112345, true, 36672345000 }, TimeCase { 91112400, true, 33072400000 },
        TimeCase { 0, true, 0 }, TimeCase { 235959999, true, 86399999000 }, TimeCase { 240000000, false, 0 },
        TimeCase { 99999999, false, 0 }, TimeCase { 106000000, false, 0 }, TimeCase { 100060000, false, 0 },
        // more than nine digits: the fraction is read to six digits
        TimeCase { 1011123456789, true, 36672345678 },
        // seven digits pad to 001011121
        TimeCase { 1011121, true, 611121000 }));

class DateTimeDigits : public testing::TestWithParam<DigitsCase>
{};

TEST_P(DateTimeDigits, NumberReadsAsItsText)
{
    const std::string text = std::to_string(GetParam().value);
    int64_t fromText = -1;
    int64_t fromNumber = -2;
    EXPECT_EQ(ParseUndelimitedDateTime(text, fromText), GetParam().readable);
    EXPECT_EQ(ParseDateTimeNumber(GetParam().value, fromNumber), GetParam().readable);
    if (GetParam().readable) {
        EXPECT_EQ(fromNumber, fromText);
        pt::ptime time;
        ASSERT_TRUE(ParseUndelimitedDateTime(text, time));
        EXPECT_EQ(FromMicros(fromText), time);
        EXPECT_EQ(ToMicros(time), fromText);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, DateTimeDigits,
    testing::Values(DigitsCase { 20240102101112123ULL, true }, DigitsCase { 20240102091112123ULL, true },
        DigitsCase { 202401021011121234ULL, true }, DigitsCase { 2024010210111212345ULL, true },
        DigitsCase { 14000101000000000ULL, true }, DigitsCase { 99991231235959999ULL, true },
        DigitsCase { 19600101000000001ULL, true }, DigitsCase { 20241302101112123ULL, false },
        DigitsCase { 20240102241112123ULL, false }, DigitsCase { 20240102101160123ULL, false },
        DigitsCase { 20240102101112ULL, true }, DigitsCase { 2024010210111ULL, false }));

} // namespace
