/*
 * Checks the time and file-name helpers: utils::CurrentDatetime formats a given or current local
 * time with no separators in the time part, utils::MakeLogFileName puts an underscore and a stamp
 * before the last component's extension or appends .log, CurrentTime builds run-directory names
 * with underscores down to the minute or second, and utils::timestamp_mcs reads steady-clock
 * microseconds. Fixed inputs are compared with exact strings, while calls on the current time are
 * matched only by pattern, since their value changes between runs.
 */
#include "src/utils.h"

#include <gtest/gtest.h>

#include <ostream>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <chrono>
#include <regex>
#include <thread>

namespace {

// 09:05:07 local time on 1 March 2024.
std::time_t MarchFirstMorning()
{
    // mktime turns the fields into a time_t for local time; tm_isdst -1 lets the library decide
    // daylight saving, so the formatter reads back the same wall-clock fields in any zone.
    std::tm local {};
    local.tm_year = 2024 - 1900;
    // tm_mon counts from zero, so 2 is the third month; tm_year counts years since 1900.
    local.tm_mon = 2;
    local.tm_mday = 1;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

} // namespace

TEST(CurrentDatetime, LocalTimeWithoutSeparatorsInTheTime)
{
    EXPECT_EQ(utils::CurrentDatetime(MarchFirstMorning()), "2024-03-01T090507");
}

TEST(CurrentDatetime, NowHasSeventeenCharacters)
{
    // Four-digit year, dash, month, dash, day, T, then six time digits: 4 + 1 + 2 + 1 + 2 + 1 + 6
    // = 17 characters.
    EXPECT_TRUE(std::regex_match(utils::CurrentDatetime(), std::regex(R"(\d{4}-\d\d-\d\dT\d{6})")));
}

struct LogNameCase
{
    const char* name;
    const char* expected;
    // Readable, stable test names in test listings.
    friend void PrintTo(const LogNameCase& c, std::ostream* os) { *os << "\"" << c.name << "\""; }
};

class MakeLogFileName : public ::testing::TestWithParam<LogNameCase>
{};

TEST_P(MakeLogFileName, StampGoesBeforeTheExtensionOfTheLastComponent)
{
    EXPECT_EQ(utils::MakeLogFileName(GetParam().name, "2024-03-01T090507"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, MakeLogFileName,
    ::testing::Values(LogNameCase { "stats.txt", "stats_2024-03-01T090507.txt" },
        LogNameCase { "stats", "stats_2024-03-01T090507.log" },
        LogNameCase { "./stats", "./stats_2024-03-01T090507.log" },
        LogNameCase { "../logs/stats", "../logs/stats_2024-03-01T090507.log" },
        LogNameCase { "run.d/stats", "run.d/stats_2024-03-01T090507.log" },
        LogNameCase { "run.d/stats.old.txt", "run.d/stats.old_2024-03-01T090507.txt" },
        LogNameCase { "/var/log/brenwick.log", "/var/log/brenwick_2024-03-01T090507.log" },
        LogNameCase { "", "_2024-03-01T090507.log" }));

TEST(MakeLogFileNameNow, UsesTheCurrentLocalTime)
{
    EXPECT_TRUE(std::regex_match(
        utils::MakeLogFileName("./run/stats.txt"), std::regex(R"(\./run/stats_\d{4}-\d\d-\d\dT\d{6}\.txt)")));
}

TEST(CurrentTime, RunDirectoryNameToTheMinuteOrSecond)
{
    // The bool picks the precision: true stops at the minute, false adds seconds; both use
    // underscores between the time fields.
    const boost::posix_time::ptime at(boost::gregorian::date(2024, 3, 1),
        boost::posix_time::hours(9) + boost::posix_time::minutes(5) + boost::posix_time::seconds(7));
    EXPECT_EQ(CurrentTime(at, true), "2024-03-01T09_05");
    EXPECT_EQ(CurrentTime(at, false), "2024-03-01T09_05_07");
}

TEST(CurrentTime, FractionNeverSurvives)
{
    const boost::posix_time::ptime at(boost::gregorian::date(2024, 3, 1),
        boost::posix_time::hours(23) + boost::posix_time::minutes(59) + boost::posix_time::seconds(59)
            + boost::posix_time::microseconds(123456));
    // The 123456 microseconds do not appear in the output; only whole seconds are printed.
    EXPECT_EQ(CurrentTime(at, false), "2024-03-01T23_59_59");
    EXPECT_TRUE(std::regex_match(CurrentTime(false), std::regex(R"(\d{4}-\d\d-\d\dT\d\d_\d\d_\d\d)")));
}

TEST(TimestampMcs, SteadyMicroseconds)
{
    // Two steady_clock readings bracket both calls, so timestamp_mcs must count from the same
    // clock and epoch to fall between them.
    const auto before = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const int64_t first = utils::timestamp_mcs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t second = utils::timestamp_mcs();
    const auto after = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    EXPECT_GE(first, before);
    // Only a lower bound of 20000 µs is checked, since the sleep may overrun.
    EXPECT_GE(second - first, 20000);
    EXPECT_LE(second, after);
}
