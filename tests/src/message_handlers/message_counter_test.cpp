#include "src/message_handlers/message_counter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kHeader = "Format: local time: packets count, speed (packets/second), max. burst (packets per 100 "
                            "ms), avg. net delay (ms), avg. gate delay (ms)";

struct CounterOutput
{
    std::ostringstream stream;
    Log::LockWriter writer { stream };

    std::vector<std::string> Lines()
    {
        std::lock_guard<Log::LockWriter> lock(writer);
        std::vector<std::string> lines;
        std::istringstream in(stream.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // Waits up to five seconds for at least n lines.
    std::vector<std::string> WaitForLines(size_t n)
    {
        for (int i = 0; i < 500 && Lines().size() < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Lines();
    }
};

// The statistics numbers after the local time stamp.
std::string Numbers(const std::string& line)
{
    static const std::regex stamp(
        R"(^\d{4}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{2} \d{2}:\d{2}:\d{2}(\.\d{6})?: )");
    std::smatch match;
    if (!std::regex_search(line, match, stamp)) {
        return "no time stamp in: " + line;
    }
    return match.suffix();
}

struct FirstLineCase
{
    const char* name;
    int64_t period;
    std::vector<std::pair<int64_t, int64_t>> adds; // network and gate delays
    int plainCounts;
    const char* numbers;
};

class MessageCounterFirstLine : public testing::TestWithParam<FirstLineCase>
{};

TEST_P(MessageCounterFirstLine, FollowsHeaderAtOnce)
{
    const FirstLineCase& c = GetParam();
    CounterOutput out;
    MessageCounter counter(out.writer, c.period);
    for (auto [net, gate] : c.adds) {
        counter.Add(net, gate);
    }
    for (int i = 0; i < c.plainCounts; ++i) {
        counter.Count();
    }
    counter.Start();
    auto lines = out.WaitForLines(2);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(Numbers(lines[1]), c.numbers);
}

INSTANTIATE_TEST_SUITE_P(KnownInputs, MessageCounterFirstLine,
    testing::Values(FirstLineCase { "Nothing", 1000, {}, 0, "0, 0, 0, 0.000, 0.000" },
        // 4000 us over 3 messages truncates to 1333 us; one gate delay of 500 us
        FirstLineCase { "AveragesOverEveryMessage", 1000, { { 1000, 0 }, { 3000, 500 } }, 1, "3, 3, 0, 1.333, 0.500" },
        FirstLineCase {
            "GateDelaysOfZeroAreNotAveraged", 1000, { { 2000, 0 }, { 4000, 0 } }, 0, "2, 2, 0, 3.000, 0.000" },
        FirstLineCase { "NegativeNetworkDelay", 1000, { { -1500, -2500 } }, 0, "1, 1, 0, -1.500, -2.500" },
        FirstLineCase { "QuarterSecondPeriodScalesSpeed", 250, {}, 5, "5, 20, 0, 0.000, 0.000" },
        // shorter periods wait one slice and compute the speed over it
        FirstLineCase { "ZeroPeriodUsesOneSlice", 0, {}, 3, "3, 30, 0, 0.000, 0.000" }),
    [](const testing::TestParamInfo<FirstLineCase>& info) { return std::string(info.param.name); });

TEST(MessageCounter, NextPeriodStartsFromZeroAndKeepsTotal)
{
    CounterOutput out;
    MessageCounter counter(out.writer, 100);
    counter.Add(1000, 1000);
    counter.Start();
    auto lines = out.WaitForLines(3);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Numbers(lines[1]), "1, 10, 0, 1.000, 1.000");
    EXPECT_EQ(Numbers(lines[2]), "1, 0, 0, 0.000, 0.000");
}

TEST(MessageCounter, BurstIsLargestGrowthBetweenSlices)
{
    CounterOutput out;
    MessageCounter counter(out.writer, 1000);
    counter.Count(); // a first sample above zero lets the next slice compare
    counter.Start();
    ASSERT_GE(out.WaitForLines(2).size(), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (int i = 0; i < 40; ++i) {
        counter.Count();
    }
    auto lines = out.WaitForLines(3);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Numbers(lines[2]), "41, 40, 40, 0.000, 0.000");
}

TEST(MessageCounter, NeverStartedPrintsNothing)
{
    CounterOutput out;
    {
        MessageCounter counter(out.writer, 100);
        counter.Add(5, 5);
    }
    EXPECT_TRUE(out.Lines().empty());
}

TEST(MessageCounter, ZeroPeriodDoesNotSpin)
{
    CounterOutput out;
    {
        MessageCounter counter(out.writer, 0);
        counter.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
    }
    // header and about one line per 100 ms slice
    EXPECT_LE(out.Lines().size(), 7u);
}

TEST(MessageCounter, AdditionsFromManyThreadsAreAllCounted)
{
    CounterOutput out;
    MessageCounter counter(out.writer, 100);
    counter.Start();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&counter] {
            for (int i = 0; i < 100000; ++i) {
                counter.Add(1, 1);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter.count_.load(), 400000u);
}

} // namespace
