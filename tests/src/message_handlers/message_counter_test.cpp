/*
 * Drives MessageCounter through CounterOutput, whose manual clock decides when each of the
 * worker's sleeps ends and whose writer collects the printed lines. Start prints the header and a
 * first line at once. The worker then sleeps in 100 ms slices and prints a line after the whole
 * slices of each period. A line holds the local time, the running count, the speed over the
 * period, the largest count of one slice, and the average network and gate delays in ms. Tests
 * wait for the worker's first sleep before stepping the clock, so each step ends exactly one
 * slice.
 */
#include "src/message_handlers/message_counter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "support/counter_output.h"
#include "support/manual_clock.h"

namespace {

namespace pt = boost::posix_time;
using testfast::CounterOutput;

// Every test that calls Start expects this text as the first line written, before any counts.
const char* const kHeader = "Format: local time: packets count, speed (packets/second), max. burst (packets per 100 "
                            "ms), avg. net delay (ms), avg. gate delay (ms)";

// One first line: the network and gate delays passed to Add, the number of plain Count calls, and
// the exact line expected.
struct FirstLineCase
{
    const char* name;
    int64_t period;
    std::vector<std::pair<int64_t, int64_t>> adds; // network and gate delays
    int plainCounts;
    const char* line;
};

class MessageCounterFirstLine : public testing::TestWithParam<FirstLineCase>
{};

TEST_P(MessageCounterFirstLine, FollowsHeaderAtOnce)
{
    const FirstLineCase& c = GetParam();
    // the local time has microseconds: they are written
    CounterOutput out(c.period, CounterOutput::kStart + pt::microseconds(345678));
    for (auto [net, gate] : c.adds) {
        out.counter->Add(net, gate);
    }
    for (int i = 0; i < c.plainCounts; ++i) {
        out.counter->Count();
    }
    // Everything is counted before Start, so the line printed at once already holds it, with burst
    // still 0.
    out.counter->Start();
    // Once the worker sleeps, its first line is written, so the lines can be read without a race.
    ASSERT_TRUE(out.clock.WaitForSleeps(1));
    EXPECT_EQ(out.Lines(), (std::vector<std::string> { kHeader, c.line }));
}

// Speed is the count scaled to one second: 5 counts in 250 ms give 20 per second. A period of 0 is
// raised to one 100 ms slice, so 3 counts give 30.
INSTANTIATE_TEST_SUITE_P(KnownInputs, MessageCounterFirstLine,
    testing::Values(FirstLineCase { "Nothing", 1000, {}, 0, "2024-Jan-02 13:11:12.345678: 0, 0, 0, 0.000, 0.000" },
        // 4000 us over 3 messages truncates to 1333 us; one gate delay of 500 us
        FirstLineCase { "AveragesOverEveryMessage", 1000, { { 1000, 0 }, { 3000, 500 } }, 1,
            "2024-Jan-02 13:11:12.345678: 3, 3, 0, 1.333, 0.500" },
        FirstLineCase { "GateDelaysOfZeroAreNotAveraged", 1000, { { 2000, 0 }, { 4000, 0 } }, 0,
            "2024-Jan-02 13:11:12.345678: 2, 2, 0, 3.000, 0.000" },
        FirstLineCase { "NegativeNetworkDelay", 1000, { { -1500, -2500 } }, 0,
            "2024-Jan-02 13:11:12.345678: 1, 1, 0, -1.500, -2.500" },
        FirstLineCase {
            "QuarterSecondPeriodScalesSpeed", 250, {}, 5, "2024-Jan-02 13:11:12.345678: 5, 20, 0, 0.000, 0.000" },
        // shorter periods wait one slice and compute the speed over it
        FirstLineCase { "ZeroPeriodUsesOneSlice", 0, {}, 3, "2024-Jan-02 13:11:12.345678: 3, 30, 0, 0.000, 0.000" }),
    [](const testing::TestParamInfo<FirstLineCase>& info) { return std::string(info.param.name); });

// A period in ms and the number of 100 ms slices the worker waits through before its next line.
struct SlicesCase
{
    const char* name;
    int64_t period;
    int slices;
};

class MessageCounterPeriod : public testing::TestWithParam<SlicesCase>
{};

TEST_P(MessageCounterPeriod, NextLineFollowsAfterTheWholeSlicesOfThePeriod)
{
    const SlicesCase& c = GetParam();
    CounterOutput out(c.period);
    out.counter->Start();
    ASSERT_TRUE(out.clock.WaitForSleeps(1));
    // Stepping one slice fewer than needed must leave only the header and the first line.
    for (int i = 1; i < c.slices; ++i) {
        ASSERT_TRUE(out.clock.Step(pt::milliseconds(100)));
    }
    EXPECT_EQ(out.Lines().size(), 2u);
    ASSERT_TRUE(out.clock.Step(pt::milliseconds(100)));
    const auto lines = out.Lines();
    ASSERT_EQ(lines.size(), 3u);
    // The line's time is the start moved to local time plus the slices waited: 10 slices give one
    // second later.
    const pt::time_duration elapsed = pt::milliseconds(100 * c.slices);
    EXPECT_EQ(lines[2],
        pt::to_simple_string(CounterOutput::kStart + testfast::ManualClock::kLocalOffset + elapsed)
            + ": 0, 0, 0, 0.000, 0.000");
}

// Only whole slices count: 250 ms waits 2 slices, not 2.5. 99, 0 and -5 all wait a single slice.
INSTANTIATE_TEST_SUITE_P(Periods, MessageCounterPeriod,
    testing::Values(SlicesCase { "OneSecond", 1000, 10 }, SlicesCase { "QuarterSecond", 250, 2 },
        SlicesCase { "OneSlice", 100, 1 }, SlicesCase { "BelowOneSlice", 99, 1 }, SlicesCase { "Zero", 0, 1 },
        SlicesCase { "Negative", -5, 1 }),
    [](const testing::TestParamInfo<SlicesCase>& info) { return std::string(info.param.name); });

// The count is cumulative from the first line on, while speed, burst and delays start over each
// period.
TEST(MessageCounter, EachPeriodHasItsOwnSpeedBurstAndDelaysWhileTheCountGoesOn)
{
    CounterOutput out(1000);
    out.counter->Add(1000, 1000);
    out.counter->Start();
    ASSERT_TRUE(out.clock.WaitForSleeps(1));
    auto countMany = [&out](int n) {
        for (int i = 0; i < n; ++i) {
            out.counter->Count();
        }
    };
    // slices: 40 messages in the first, 5 in the second, none after
    countMany(40);
    ASSERT_TRUE(out.clock.Step(pt::milliseconds(100)));
    countMany(5);
    for (int i = 1; i < 10; ++i) {
        ASSERT_TRUE(out.clock.Step(pt::milliseconds(100)));
    }
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(out.clock.Step(pt::milliseconds(100)));
    }
    // 46 is the total so far, and 45 the speed, because the Add before Start was printed in the
    // first line. Burst 40 comes from the busiest slice. The delays are 0.000 because Count adds
    // no delay. The third line keeps 46 with speed 0.
    EXPECT_EQ(out.Lines(),
        (std::vector<std::string> { kHeader, "2024-Jan-02 13:11:12: 1, 1, 0, 1.000, 1.000",
            "2024-Jan-02 13:11:13: 46, 45, 40, 0.000, 0.000", "2024-Jan-02 13:11:14: 46, 0, 0, 0.000, 0.000" }));
}

// Four threads make 400000 Add calls in total while the worker sleeps, so a lost update would show
// in the count.
TEST(MessageCounter, AdditionsFromManyThreadsAreAllCounted)
{
    CounterOutput out(100);
    out.counter->Start();
    ASSERT_TRUE(out.clock.WaitForSleeps(1));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&out] {
            for (int i = 0; i < 100000; ++i) {
                out.counter->Add(1, 1);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(out.clock.Step(pt::milliseconds(100)));
    const auto lines = out.Lines();
    ASSERT_EQ(lines.size(), 3u);
    // 400000 in one 100 ms period give 4000000 per second. Each delay of 1 us averages to 0.001
    // ms.
    EXPECT_EQ(lines[2], "2024-Jan-02 13:11:12.100000: 400000, 4000000, 0, 0.001, 0.001");
}

// Without Start, nothing is printed, not even the header.
TEST(MessageCounter, NeverStartedPrintsNothing)
{
    CounterOutput out(100);
    out.counter->Add(5, 5);
    out.counter.reset();
    EXPECT_TRUE(out.Lines().empty());
}

TEST(MessageCounter, DestroyingItWakesItsSleepingWorkerAndPrintsNoFinalLine)
{
    CounterOutput out(1000);
    out.counter->Start();
    ASSERT_TRUE(out.clock.WaitForSleeps(1));
    out.counter->Count();
    // The reset runs on another thread so that a destructor stuck in the worker's sleep shows up
    // as a timeout instead of a hang.
    auto destroyed = std::async(std::launch::async, [&out] { out.counter.reset(); });
    const bool woke = destroyed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!woke) {
        // let the worker out so that the test can end
        out.clock.Step(pt::hours(1));
    }
    EXPECT_TRUE(woke) << "the destructor waited for the worker's sleep to end";
    // The Count after the first line is never printed: only the header and the first line remain.
    EXPECT_EQ(out.Lines().size(), 2u);
}

class MessageCounterFailure : public testing::TestWithParam<testfast::ClockFailure>
{};

TEST_P(MessageCounterFailure, EndsTheProcessWithItsLineOnTheWriterAndStandardError)
{
    // The child starts a worker thread, so the death test runs in a freshly started process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const testfast::ClockFailure& c = GetParam();
    // the writer is standard error too: the line shows up twice
    const std::string twice = c.line + "\n" + c.line + "\n";
    // Each case's clock throws inside the worker, which must end the process with code 1 after
    // writing its line.
    EXPECT_EXIT(
        {
            testfast::FailingClock clock(c.standard);
            Log::LockWriter writer(std::cerr);
            MessageCounter counter(writer, 1000, clock);
            counter.Start();
            // only reached when the worker did not end the process
            std::this_thread::sleep_for(std::chrono::seconds(30));
        },
        testing::ExitedWithCode(1), twice);
}

INSTANTIATE_TEST_SUITE_P(Thrown, MessageCounterFailure, testing::ValuesIn(testfast::ClockFailures("MessageCounter")),
    [](const testing::TestParamInfo<testfast::ClockFailure>& info) { return info.param.name; });

} // namespace
