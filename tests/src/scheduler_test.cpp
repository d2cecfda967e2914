/*
 * Tests the daily restart rule and the scheduler worker that acts on it. DailyRestartChecks builds
 * a DailyRestart at a start time and asks Due at a series of clock readings, covering ordinary
 * days, odd restart times and clock jumps. SchedulerWorker runs a BasicScheduler over FakeRun
 * objects made by a counting factory, and over a FakeClock whose one-second pauses the test
 * releases one at a time, so every check happens at a time the test sets. FakeRun and the logger's
 * stream both write to one Journal, whose ordered events show when runs are built, started,
 * stopped and released, and where a failure is logged.
 */
#include "src/scheduler.h"

#include "support/capture_stream.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace pt = boost::posix_time;
using namespace std::chrono_literals;

namespace {

// Only a fault makes a test wait this long.
constexpr auto kDeadline = 30s;

// Parses times written as in the tables, with optional fractional seconds.
pt::ptime At(const char* text)
{
    return pt::time_from_string(text);
}

// A clock reading to pass to Due, and the answer it must give.
struct Check
{
    const char* now;
    bool due;
};

// The restart time is parsed as a duration, so a row can give 25:00:00 or -01:00:00.
struct RestartCase
{
    const char* name;
    const char* restartTime;
    const char* start;
    std::vector<Check> checks;
    friend void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }
};

class DailyRestartChecks : public ::testing::TestWithParam<RestartCase>
{};

// Calls Due on one DailyRestart in table order, so each answer depends on the readings before it;
// the stream names the reading that failed.
TEST_P(DailyRestartChecks, RestartIsDueOnlyInTheExpectedChecks)
{
    const RestartCase& c = GetParam();
    DailyRestart restart(pt::duration_from_string(c.restartTime), At(c.start));
    for (const Check& check : c.checks) {
        EXPECT_EQ(restart.Due(At(check.now)), check.due) << "check at " << check.now;
    }
}

// Readings here are one second apart, and Due covers the interval since the previous reading. In
// FirstCheckAfterTheMoment only the reading at 10:00:00.3 follows one before 10:00:00, so only it
// is due. In the row straddling midnight, the interval from 23:59:59.2 to 00:00:00.2 holds
// 23:59:59.500 and is due on the next date. 25:00:00 and -01:00:00 are never due, not even as the
// next or previous day's time.
INSTANTIATE_TEST_SUITE_P(Windows, DailyRestartChecks,
    ::testing::Values(RestartCase { "FirstCheckAfterTheMoment", "10:00:00", "2024-03-01 09:59:58.3",
                          { { "2024-03-01 09:59:59.3", false }, { "2024-03-01 10:00:00.3", true },
                              { "2024-03-01 10:00:01.3", false } } },
        // A window holds its start and not its end.
        RestartCase { "MomentOnACheckBelongsToTheNextWindow", "10:00:00", "2024-03-01 09:59:59",
            { { "2024-03-01 10:00:00", false }, { "2024-03-01 10:00:01", true }, { "2024-03-01 10:00:02", false } } },
        RestartCase { "OncePerDay", "10:00:00", "2024-03-01 09:00:00",
            { { "2024-03-01 10:00:00.5", true }, { "2024-03-01 18:00:00", false }, { "2024-03-02 09:59:59.9", false },
                { "2024-03-02 10:00:00.9", true }, { "2024-03-03 10:00:00.1", true } } },
        RestartCase { "Midnight", "00:00:00", "2024-03-01 23:59:58.6",
            { { "2024-03-01 23:59:59.6", false }, { "2024-03-02 00:00:00.6", true },
                { "2024-03-02 00:00:01.6", false } } },
        RestartCase { "LastSecondOfTheDayInAWindowStraddlingMidnight", "23:59:59.500", "2024-03-01 23:59:58.2",
            { { "2024-03-01 23:59:59.2", false }, { "2024-03-02 00:00:00.2", true }, { "2024-03-02 00:00:01.2", false },
                { "2024-03-02 23:59:59.2", false }, { "2024-03-03 00:00:00.2", true } } },
        RestartCase { "LastSecondOfTheDayInAWindowBeforeMidnight", "23:59:59.500", "2024-03-01 23:59:58.9",
            { { "2024-03-01 23:59:59.9", true }, { "2024-03-02 00:00:00.9", false } } },
        RestartCase { "TwentyFiveHoursNeverComes", "25:00:00", "2024-03-01 00:00:00.5",
            { { "2024-03-01 01:00:00.5", false }, { "2024-03-02 00:59:59.5", false },
                { "2024-03-02 01:00:00.5", false }, { "2024-03-05 12:00:00", false } } },
        RestartCase { "NegativeTimeNeverComes", "-01:00:00", "2024-03-01 22:59:59.5",
            { { "2024-03-01 23:00:00.5", false }, { "2024-03-02 00:00:00.5", false },
                { "2024-03-03 23:59:59", false } } }),
    [](const auto& info) { return std::string(info.param.name); });

// Set back, a day whose moment was already passed, or was passed before the start, is not due
// again; set back by days, each earlier day reached is due at its moment. Set forward, one jump is
// due once however many moments it crosses, and the day it lands on is still due at its own
// moment. A reading equal to the last one is never due.
INSTANTIATE_TEST_SUITE_P(ClockJumps, DailyRestartChecks,
    ::testing::Values(
        // Restarting again would collide with the run directory of the day's first restart.
        RestartCase { "SetBackOverTheMomentDoesNotRestartThatDayAgain", "10:00:00", "2024-03-01 09:59:59.5",
            { { "2024-03-01 10:00:00.5", true }, { "2024-03-01 09:59:50", false }, { "2024-03-01 10:00:00.1", false },
                { "2024-03-01 10:00:01", false }, { "2024-03-02 10:00:00.5", true } } },
        RestartCase { "SetBackOverMidnightAfterAMidnightRestart", "00:00:00", "2024-03-01 23:59:59.5",
            { { "2024-03-02 00:00:00.5", true }, { "2024-03-01 23:59:58", false }, { "2024-03-02 00:00:00.5", false },
                { "2024-03-03 00:00:00.5", true } } },
        RestartCase { "StartedAfterTheMomentThenSetBackOverIt", "10:00:00", "2024-03-01 10:00:05",
            { { "2024-03-01 10:00:06", false }, { "2024-03-01 09:59:50", false }, { "2024-03-01 10:00:00.5", false },
                { "2024-03-02 10:00:00.5", true } } },
        // A clock corrected back by days restarts at the corrected day's moment.
        RestartCase { "SetBackByDays", "10:00:00", "2024-03-06 11:00:00",
            { { "2024-03-06 11:00:01", false }, { "2024-03-01 08:00:00", false }, { "2024-03-01 10:00:00.5", true },
                { "2024-03-02 10:00:00.5", true } } },
        RestartCase { "SetForwardOverTheMomentRestartsOnce", "10:00:00", "2024-03-01 09:59:59",
            { { "2024-03-01 12:00:00", true }, { "2024-03-01 12:00:01", false }, { "2024-03-02 10:00:00.5", true } } },
        RestartCase { "SetForwardOverSeveralDaysRestartsOnce", "10:00:00", "2024-03-01 09:00:00",
            { { "2024-03-04 11:00:00", true }, { "2024-03-04 11:00:01", false }, { "2024-03-05 09:59:59", false },
                { "2024-03-05 10:00:00.5", true } } },
        // The jump over one day's moment restarts once; the day it lands on still restarts.
        RestartCase { "SetForwardToJustBeforeTheMomentStillRestartsThatDay", "10:00:00", "2024-03-01 11:00:00",
            { { "2024-03-03 09:59:59", true }, { "2024-03-03 09:59:59.5", false },
                { "2024-03-03 10:00:00.5", true } } },
        RestartCase { "StandingStill", "10:00:00", "2024-03-01 09:59:59.5",
            { { "2024-03-01 09:59:59.5", false }, { "2024-03-01 10:00:00.5", true },
                { "2024-03-01 10:00:00.5", false } } }),
    [](const auto& info) { return std::string(info.param.name); });

// What the fake runs and the logger did, in order, on any thread.
class Journal
{
public:
    void Add(std::string event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    // Keeps the stop sources the runs were given, so a test can compare them with the scheduler's.
    void AddSource(const std::stop_source& source)
    {
        std::lock_guard lock(mutex_);
        sources_.push_back(source);
    }

    std::vector<std::string> Events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::vector<std::stop_source> Sources() const
    {
        std::lock_guard lock(mutex_);
        return sources_;
    }

private:
    // Mutable so the const readers can lock it; each reader returns a copy.
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::stop_source> sources_;
};

// Each line written to the stream becomes the journal event "log: " + line.
class JournalBuffer : public std::streambuf
{
public:
    explicit JournalBuffer(Journal& journal)
        : journal_(journal)
    {}

protected:
    // With no put area set, the stream hands every character to overflow. Each newline turns the
    // gathered line into one event; an eof is neither stored nor reported as a failure.
    int overflow(int c) override
    {
        if (c == '\n') {
            journal_.Add("log: " + line_);
            line_.clear();
        } else if (c != traits_type::eof()) {
            line_ += static_cast<char>(c);
        }
        return traits_type::not_eof(c);
    }

private:
    Journal& journal_;
    std::string line_;
};

// An orchestrator that only reports what the scheduler does with it.
class FakeRun
{
public:
    // Logs its own building. The failing function, if given, is called by SetReceiveBufSize after
    // it logs the size.
    FakeRun(Journal& journal, int number, std::function<void()> failBufferSize)
        : journal_(journal)
        , name_(std::to_string(number))
        , failBufferSize_(std::move(failBufferSize))
    {
        journal_.Add(name_ + " built");
    }
    // Its release shows where the scheduler destroys it among the other events.
    ~FakeRun() { journal_.Add(name_ + " released"); }

    void SetReceiveBufSize(int size)
    {
        journal_.Add(name_ + " buffer " + std::to_string(size));
        if (failBufferSize_) {
            failBufferSize_();
        }
    }
    void SetStopToken(const std::stop_source& source)
    {
        journal_.Add(name_ + " stop source");
        journal_.AddSource(source);
    }
    void Run() { journal_.Add(name_ + " run"); }
    void Stop() { journal_.Add(name_ + " stop"); }

private:
    Journal& journal_;
    std::string name_;
    std::function<void()> failBufferSize_;
};

// A wall clock the test sets, and pauses that last until the test lets the worker go on (or
// stop is requested).
class FakeClock : public utils::Clock
{
public:
    explicit FakeClock(pt::ptime now)
        : now_(now)
    {}

    // Both clocks give the same reading, so the test sets a single time.
    pt::ptime UniversalTime() override { return LocalTime(); }

    pt::ptime LocalTime() override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }

    // Each call is one pause, numbered from 1. It lasts until Release has been called that many
    // times or stop is requested, and the worker must ask for one-second pauses.
    void SleepFor(std::chrono::microseconds interval, std::stop_token stop) override
    {
        std::unique_lock lock(mutex_);
        EXPECT_EQ(interval, 1s);
        const int pause = ++paused_;
        changed_.notify_all();
        changed_.wait(lock, stop, [&] { return released_ >= pause; });
    }

    // Waits until the worker has paused for the n-th time.
    bool WaitForPause(int n)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] { return paused_ >= n; });
    }

    // Sets the clock to now and ends the worker's current pause; returns the number of that pause.
    int Release(pt::ptime now)
    {
        std::lock_guard lock(mutex_);
        now_ = now;
        changed_.notify_all();
        return ++released_;
    }

    // Sets the clock and lets the worker make one check; returns once it has paused again.
    bool CheckAt(const char* now) { return WaitForPause(Release(At(now)) + 1); }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    pt::ptime now_;
    // Pauses begun and pauses released; pause k may end once released reaches k.
    int paused_ = 0;
    int released_ = 0;
};

// A stop_callback runs at once if stop was already requested, so an early request also counts. The
// callback is declared after the promise, so it is destroyed first and cannot set a promise that
// is already gone.
bool WaitForStopRequest(const std::stop_source& source)
{
    std::promise<void> requested;
    std::stop_callback callback(source.get_token(), [&] { requested.set_value(); });
    return requested.get_future().wait_for(kDeadline) == std::future_status::ready;
}

using FakeScheduler = BasicScheduler<FakeRun>;

class SchedulerWorker : public ::testing::Test
{
protected:
    // Restart at 10:00, given both as text and as a duration; the tests start their clocks just
    // before it.
    SchedulerWorker()
    {
        config_.sRestartTime_ = "10:00:00";
        config_.restartTime_ = pt::hours(10);
    }

    std::unique_ptr<FakeScheduler> MakeScheduler(utils::Clock& clock)
    {
        // The factory numbers builds from 1. The build numbered failingBuild_ logs and calls fail_
        // before building, and the one numbered failingBufferSize_ gets fail_ for its
        // SetReceiveBufSize; 0 matches no build.
        auto scheduler = std::make_unique<FakeScheduler>(
            config_, logger_, clock, [this](const BrenwickConfig&, Log::LockLogger&) {
                const int number = ++built_;
                if (number == failingBuild_) {
                    journal_.Add(std::to_string(number) + " build fails");
                    fail_();
                }
                return std::make_unique<FakeRun>(
                    journal_, number, number == failingBufferSize_ ? fail_ : std::function<void()> {});
            });
        // Every run must receive this source, and a failure requests stop on it.
        scheduler->SetStopToken(exit_);
        return scheduler;
    }

    // The events of starting one run, with the 4096 that the tests pass to Run.
    static std::vector<std::string> RunEvents(int number)
    {
        const std::string n = std::to_string(number);
        return { n + " buffer 4096", n + " stop source", n + " run" };
    }

    // Error lines also go to standard error; kept out of the test output.
    testfast::CaptureStream errors_ { std::cerr };
    Journal journal_;
    // Declared in dependency order: the buffer writes to the journal, the stream to the buffer and
    // the logger to the stream, so each is built after what it uses and destroyed before it.
    JournalBuffer buffer_ { journal_ };
    std::ostream stream_ { &buffer_ };
    Log::LockLogger logger_ { stream_, true };
    BrenwickConfig config_;
    std::stop_source exit_;
    int built_ = 0;
    int failingBuild_ = 0;
    int failingBufferSize_ = 0;
    std::function<void()> fail_;
};

// Concatenates event lists in order.
std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Each rebuild stops the old run, builds the new one and only then releases the old one, before
// starting the new; readings that are not due add nothing.
TEST_F(SchedulerWorker, RebuildsOncePerDayBuildingTheNewRunBeforeReleasingTheOld)
{
    FakeClock clock(At("2024-03-01 09:59:59.5"));
    auto scheduler = MakeScheduler(clock);
    scheduler->Run(4096);
    ASSERT_TRUE(clock.WaitForPause(1));
    ASSERT_TRUE(clock.CheckAt("2024-03-01 10:00:00.5"));
    ASSERT_TRUE(clock.CheckAt("2024-03-01 10:00:01.5"));
    // The next day's reading just before 10:00 is not due; the one after it is.
    ASSERT_TRUE(clock.CheckAt("2024-03-02 09:59:59.9"));
    ASSERT_TRUE(clock.CheckAt("2024-03-02 10:00:00.9"));
    scheduler->Stop();

    EXPECT_FALSE(scheduler->Failed());
    EXPECT_FALSE(exit_.stop_requested());
    // Stop also stops the current run: main reports "Stopped" once its files are complete.
    EXPECT_EQ(journal_.Events(),
        Joined({ { "1 built" }, RunEvents(1), { "1 stop", "2 built", "1 released" }, RunEvents(2),
            { "2 stop", "3 built", "2 released" }, RunEvents(3), { "3 stop" } }));
    // Three runs, each given the exit source; std::stop_source == compares the shared stop state.
    const auto sources = journal_.Sources();
    ASSERT_EQ(sources.size(), 3u);
    for (const auto& source : sources) {
        EXPECT_TRUE(source == exit_);
    }
    // The last run is released only when the scheduler is destroyed.
    scheduler.reset();
    EXPECT_EQ(journal_.Events().back(), "3 released");
}

struct FailureCase
{
    const char* name;
    int failingBuild; // 0: none
    int failingBufferSize; // 0: none
    std::function<void()> fail;
    std::vector<std::string> events; // after the first run, when that was built
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class SchedulerFailure : public SchedulerWorker, public ::testing::WithParamInterface<FailureCase>
{};

// The old run is released (its files flushed and closed) before the Error line, and the
// failure reaches main through the stop source and Failed.
TEST_P(SchedulerFailure, ReleasesTheRunsThenLogsAndRequestsStop)
{
    const FailureCase& c = GetParam();
    failingBuild_ = c.failingBuild;
    failingBufferSize_ = c.failingBufferSize;
    fail_ = c.fail;
    FakeClock clock(At("2024-03-01 09:59:59.5"));
    auto scheduler = MakeScheduler(clock);
    scheduler->Run(4096);
    std::vector<std::string> expected = c.events;
    // Unless the first build fails, the test lets the worker reach 10:00:00.5 so that the failure
    // comes in the rebuild. It uses Release alone because it next waits for the stop request, not
    // for another pause.
    if (c.failingBuild != 1) {
        ASSERT_TRUE(clock.WaitForPause(1));
        clock.Release(At("2024-03-01 10:00:00.5"));
        expected = Joined({ { "1 built" }, RunEvents(1), { "1 stop" }, c.events });
    }
    // The failure reaches the test through exit_, before Stop is called.
    ASSERT_TRUE(WaitForStopRequest(exit_));
    scheduler->Stop();

    EXPECT_TRUE(scheduler->Failed());
    EXPECT_EQ(journal_.Events(), expected);
    scheduler.reset();
    // Destroying the scheduler adds nothing, since every run was already released before the error
    // line.
    EXPECT_EQ(journal_.Events(), expected);
}

// In Rebuild the new build throws, run 1 is released and then the error is logged; a thrown int
// gives the generic line. In StartOfTheNewRun build 2 succeeds and run 1 is released before 2
// starts, so the failure in SetReceiveBufSize releases 2 as well, and 2 is never stopped because
// it never ran.
INSTANTIATE_TEST_SUITE_P(Failures, SchedulerFailure,
    ::testing::Values(
        FailureCase { "FirstBuild", 1, 0,
            [] { throw std::invalid_argument("Could not load file: ./configuration.xml"); },
            { "1 build fails", "log: Exception in Scheduler::WorkThread: Could not load file: ./configuration.xml" } },
        FailureCase { "Rebuild", 2, 0,
            [] { throw std::runtime_error("Directory already exists: ./dump/2024-03-01T10_00_00/FUT"); },
            { "2 build fails", "1 released",
                "log: Exception in Scheduler::WorkThread: Directory already exists: "
                "./dump/2024-03-01T10_00_00/FUT" } },
        FailureCase { "RebuildWithoutStandardException", 2, 0, [] { throw 42; },
            { "2 build fails", "1 released", "log: Unexpected exception in Scheduler::WorkThread" } },
        FailureCase { "StartOfTheNewRun", 0, 2, [] { throw std::runtime_error("set_option: No buffer space"); },
            { "2 built", "1 released", "2 buffer 4096", "2 released",
                "log: Exception in Scheduler::WorkThread: set_option: No buffer space" } }),
    [](const auto& info) { return std::string(info.param.name); });

// Destroying the scheduler while its worker is paused must end the pause; doing it on another
// thread lets the deadline report a hang. The run is then stopped and released.
TEST_F(SchedulerWorker, DestructionWhilePausedEndsTheWorkerAndReleasesTheRun)
{
    FakeClock clock(At("2024-03-01 09:59:59.5"));
    auto scheduler = MakeScheduler(clock);
    scheduler->Run(4096);
    ASSERT_TRUE(clock.WaitForPause(1));
    auto destroyed = std::async(std::launch::async, [&] { scheduler.reset(); });
    ASSERT_EQ(destroyed.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(journal_.Events(), Joined({ { "1 built" }, RunEvents(1), { "1 stop", "1 released" } }));
}

} // namespace
