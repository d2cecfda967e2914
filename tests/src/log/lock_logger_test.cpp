/*
 * Tests how Log::LockLogger routes each line by level and how it behaves when locked. WriteLine
 * locks the logger like a mutex with lock_guard for one whole line, which is how callers on
 * several threads use it. Info lines go to the given stream. Error lines go to standard error, and
 * also to the stream when the repeat-error flag is set. A line with no level takes the previous
 * one, and LockWriter is checked for plain formatting.
 */
#include "src/log/lock_logger.h"
#include "support/capture_stream.h"

#include <gtest/gtest.h>

#include <ostream>

#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using testfast::CaptureStream;

namespace {

void WriteLine(Log::LockLogger& logger, Log::Type type, const std::string& text, int number)
{
    std::lock_guard lock(logger);
    logger << type << text << " " << number << std::endl;
}

} // namespace

struct RoutingCase
{
    const char* name;
    bool repeatError;
    Log::Type type;
    const char* expectedStream;
    const char* expectedStderr;
    // Readable, stable test names in test listings.
    friend void PrintTo(const RoutingCase& c, std::ostream* os) { *os << c.name; }
};

class LockLoggerRouting : public ::testing::TestWithParam<RoutingCase>
{};

TEST_P(LockLoggerRouting, LineGoesWhereItsLevelSays)
{
    const RoutingCase& c = GetParam();
    std::ostringstream stream;
    CaptureStream err(std::cerr);
    Log::LockLogger logger(stream, false);
    logger.SetRepeatErrorFlag(c.repeatError);
    WriteLine(logger, c.type, "line", 7);
    EXPECT_EQ(stream.str(), c.expectedStream);
    EXPECT_EQ(err.str(), c.expectedStderr);
}

// The four rows cross both levels with the repeat flag; only an Error line with the flag set is
// written twice.
INSTANTIATE_TEST_SUITE_P(Levels, LockLoggerRouting,
    ::testing::Values(RoutingCase { "InfoToStreamOnly", false, Log::Info, "line 7\n", "" },
        RoutingCase { "InfoWithRepeatStillStreamOnly", true, Log::Info, "line 7\n", "" },
        RoutingCase { "ErrorToStderrOnly", false, Log::Error, "", "line 7\n" },
        RoutingCase { "ErrorRepeatedToStream", true, Log::Error, "line 7\n", "line 7\n" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LockLogger, LineWithoutLevelTakesThePreviousLevel)
{
    std::ostringstream stream;
    CaptureStream err(std::cerr);
    Log::LockLogger logger(stream, false);
    logger << "first" << std::endl;
    logger << Log::Error << "second" << std::endl;
    // third has no level, so it follows second to standard error.
    logger << "third" << std::endl;
    EXPECT_EQ(stream.str(), "first\n");
    EXPECT_EQ(err.str(), "second\nthird\n");
}

TEST(LockLogger, StartsAtInfo)
{
    std::ostringstream stream;
    CaptureStream err(std::cerr);
    // Even with true as the second argument, the first line, given no level, goes to the stream as
    // Info.
    Log::LockLogger logger(stream, true);
    logger << "start" << std::endl;
    EXPECT_EQ(stream.str(), "start\n");
    EXPECT_EQ(err.str(), "");
}

TEST(LockLogger, LinesOfManyThreadsNeverInterleave)
{
    std::ostringstream stream;
    CaptureStream err(std::cerr);
    Log::LockLogger logger(stream, true);
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < kLines; ++i) {
                // Even threads log Info and odd ones Error, so two of the four threads reach
                // standard error.
                WriteLine(logger, t % 2 == 0 ? Log::Info : Log::Error, "thread-" + std::to_string(t), i);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    auto checkLines = [](const std::string& text, int expected) {
        std::istringstream in(text);
        std::string line;
        int count = 0;
        while (std::getline(in, line)) {
            ++count;
            // Each line must start with thread- and hold it only once; two lines spliced together
            // would contain it twice.
            ASSERT_TRUE(line.rfind("thread-", 0) == 0 && line.find("thread-", 1) == std::string::npos) << line;
        }
        EXPECT_EQ(count, expected);
    };
    checkLines(stream.str(), kThreads * kLines);
    // The stream receives the error lines as well here, 4 * 500 = 2000 in all, while standard
    // error gets kThreads / 2 * kLines = 2 * 500 = 1000.
    checkLines(err.str(), kThreads / 2 * kLines);
}

TEST(LockWriter, WritesValuesAndLineEnd)
{
    std::ostringstream stream;
    Log::LockWriter writer(stream);
    {
        // The writer is locked like a mutex around the whole line, just as the logger is.
        std::lock_guard lock(writer);
        writer << "a" << 1 << ' ' << 2.5 << std::endl;
    }
    EXPECT_EQ(stream.str(), "a1 2.5\n");
}
