/*
 * Tests the recovery restorer at two levels. RestorerSchedule feeds sequence numbers straight into
 * RequestSchedule::Next and compares the ranges it returns, each with the number that produced it,
 * against a table of cases. RestorerWork drives a whole Restorer over a FakeClient whose shared
 * FakeClientState records each request, and can block a request until it is released or stopped,
 * or make it throw. Each test feeds numbers through SetSeqNum and waits on that shared state, so
 * the test never races the restorer's worker. The later tests add an ActionManager and check
 * settings written to a temporary directory, then read the check results from the restorer's log
 * stream and from captured standard error.
 */
#include "src/recovery/restorer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/capture_stream.h"
#include "support/temp_dir.h"

namespace {

using recovery::RequestSchedule;
using Range = RequestSchedule::Range;

// Inclusive at both ends: Numbers(1, 3) yields 1, 2, 3, and a last below first yields an empty
// vector.
std::vector<uint32_t> Numbers(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> numbers;
    for (uint32_t n = first; n <= last; ++n) {
        numbers.push_back(n);
    }
    return numbers;
}

// Concatenates the parts in order, so one case can feed a series, then a jump or a restart, as a
// single sequence.
std::vector<uint32_t> Join(std::vector<std::vector<uint32_t>> parts)
{
    std::vector<uint32_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Aggregate-initialises RestorerConfig in member order: period, count, offset, repeat, check. In
// the schedule table a request at number n covers count numbers ending offset below n; for
// example, Settings(100, 100, 50) requests 51-150 at 200.
recovery::RestorerConfig Settings(
    int64_t period = 100, int64_t count = 100, int64_t offset = 0, int64_t repeat = INT64_MAX, bool check = false)
{
    return { period, count, offset, repeat, check };
}

// One expected request: the number whose Next call returned it, and the range. operator== and
// operator<< let EXPECT_EQ compare vectors of these and print any mismatch.
struct Due
{
    uint32_t at;
    Range range;
    bool operator==(const Due& other) const { return at == other.at && range == other.range; }
    friend std::ostream& operator<<(std::ostream& os, const Due& d)
    {
        return os << d.at << ": " << d.range.begin << "-" << d.range.end;
    }
};

// One table row: the settings, the numbers fed in order, and every request they must produce, also
// in order.
struct ScheduleCase
{
    const char* name;
    recovery::RestorerConfig config;
    std::vector<uint32_t> numbers;
    std::vector<Due> requests;
    // Prints only the name, so a failing row is identified by it.
    friend void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }
};

class RestorerSchedule : public testing::TestWithParam<ScheduleCase>
{};

// Records only the numbers for which Next returns a range, so the vector shows both what was
// requested and at which number.
TEST_P(RestorerSchedule, RequestsTheRangeBelowEachCompletedPeriod)
{
    RequestSchedule schedule(GetParam().config);
    std::vector<Due> made;
    for (uint32_t n : GetParam().numbers) {
        if (const auto range = schedule.Next(n)) {
            made.push_back({ n, *range });
        }
    }
    EXPECT_EQ(made, GetParam().requests);
}

// In JumpOverTheDueNumber the series starts at 150 and skips to 260, so the request comes at 260
// with its range ending there (161-260), and the next comes 100 later. In RestartFromOne the
// second series from 1 makes no request until it passes 250, the highest number seen, and then
// requests at 300. In RepeatedHighest, with period 1 and count 3, the second 5 is due and requests
// 3-5, while 4 is below the highest and requests nothing.
INSTANTIATE_TEST_SUITE_P(Series, RestorerSchedule,
    testing::Values(ScheduleCase { "FromOne", Settings(), Numbers(1, 350),
                        { { 100, { 1, 100 } }, { 200, { 101, 200 } }, { 300, { 201, 300 } } } },
        ScheduleCase { "FromFiveThousand", Settings(), Numbers(5000, 5250),
            { { 5099, { 5000, 5099 } }, { 5199, { 5100, 5199 } } } },
        ScheduleCase { "JumpOverTheDueNumber", Settings(), Join({ Numbers(150, 195), Numbers(260, 360) }),
            { { 260, { 161, 260 } }, { 360, { 261, 360 } } } },
        ScheduleCase { "OffsetSkipsARangeBelowOne", Settings(100, 100, 50), Numbers(1, 300),
            { { 200, { 51, 150 } }, { 300, { 151, 250 } } } },
        ScheduleCase { "OverlappingRanges", Settings(10, 100), Numbers(1, 120),
            { { 100, { 1, 100 } }, { 110, { 11, 110 } }, { 120, { 21, 120 } } } },
        ScheduleCase { "NothingBeforeTheDueNumber", Settings(), Numbers(1, 99), {} },
        ScheduleCase {
            "ZerosNeverStartAPeriod", Settings(), Join({ { 0, 0 }, Numbers(1, 100) }), { { 100, { 1, 100 } } } },
        ScheduleCase { "OutOfOrderNeverLowersTheHighest", Settings(), Join({ Numbers(1, 99), { 50, 20 }, { 100 } }),
            { { 100, { 1, 100 } } } },
        ScheduleCase { "RestartFromOneWaitsUntilTheHighestIsPassed", Settings(),
            Join({ Numbers(1, 250), Numbers(1, 350) }),
            { { 100, { 1, 100 } }, { 200, { 101, 200 } }, { 300, { 201, 300 } } } },
        ScheduleCase { "RepeatedHighestCountsLikeANewNumber", Settings(1, 3), { 5, 5, 4 }, { { 5, { 3, 5 } } } },
        ScheduleCase { "HugeOffsetRequestsNothing", Settings(100, 100, INT64_MAX), Numbers(1, 300), {} },
        ScheduleCase { "HugePeriodRequestsNothing", Settings(INT64_MAX), Numbers(1, 300), {} }),
    [](const testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

// A recovery client that records its requests; it can hold a request until released or
// until a stop, and fail.
struct FakeClientState
{
    // Guards every field below; changed is notified on each change that a waiter may be watching
    // for.
    std::mutex mutex;
    // A condition_variable_any, so that Request can wait with a stop token.
    std::condition_variable_any changed;
    // Each call to Request, in order, as begin, end and the decode flag.
    std::vector<std::tuple<std::string, std::string, bool>> requests;
    // While true, each Request blocks after recording itself, until Release or a stop request.
    bool holding = false;
    bool held = false; // a request waits for release
    // Makes each Request throw once its wait ends, whether the wait ended by release or by stop.
    bool failing = false;
    // Its token ends a held Request's wait; it is set through FakeClient::SetStopToken.
    std::stop_source stop;

    // Waits up to 20 seconds for condition under the mutex and returns false on timeout, so a test
    // that never sees its event fails instead of hanging.
    bool WaitFor(const std::function<bool()>& condition)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), condition);
    }
    // Ends the hold for the current request and for every later one.
    void Release()
    {
        std::lock_guard lock(mutex);
        holding = false;
        changed.notify_all();
    }
};

// The client handed to Restorer. It holds only a shared pointer to the state, so the test watches
// and steers the same state that the restorer's client changes.
class FakeClient
{
public:
    explicit FakeClient(std::shared_ptr<FakeClientState> state)
        : state_(std::move(state))
    {}
    // Stores the source under the mutex. Request takes the token only when it starts waiting, so a
    // source set after construction still reaches a later request.
    void SetStopToken(const std::stop_source& stop)
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = stop;
    }
    // Records the request and notifies first, so Feed sees it even while the call is held; held
    // mirrors holding. The wait returns at once when not holding, or when stop is requested on the
    // stored source. Only after that does a failing client throw, with the message that the log
    // lines in RestorerWork expect.
    void Request(const std::string& begin, const std::string& end, bool isDecode)
    {
        std::unique_lock lock(state_->mutex);
        state_->requests.emplace_back(begin, end, isDecode);
        state_->held = state_->holding;
        state_->changed.notify_all();
        state_->changed.wait(lock, state_->stop.get_token(), [this] { return !state_->holding; });
        state_->held = false;
        state_->changed.notify_all();
        if (state_->failing) {
            throw std::runtime_error("connect: Connection refused");
        }
    }

private:
    std::shared_ptr<FakeClientState> state_;
};

using FakeRestorer = recovery::Restorer<FakeClient>;
using Request = std::tuple<std::string, std::string, bool>;

// Every restorer made here shares state_ and writes its log to lines_.
class RestorerWork : public testing::Test
{
protected:
    // Builds the restorer from state_ as it is at this call, so a test that replaces state_ must
    // do so before calling Make.
    std::unique_ptr<FakeRestorer> Make(const recovery::RestorerConfig& config)
    {
        return std::make_unique<FakeRestorer>(config, FakeClient(state_), lines_);
    }

    // Numbers one by one; at each number that makes a request, waits until the client has it.
    void Feed(FakeRestorer& restorer, const std::vector<uint32_t>& numbers, const std::vector<uint32_t>& dueAt)
    {
        // Counts on from the requests already recorded, so Feed can continue a series or follow
        // another restorer that shares the state.
        size_t made = 0;
        {
            std::lock_guard lock(state_->mutex);
            made = state_->requests.size();
        }
        for (uint32_t n : numbers) {
            restorer.SetSeqNum(n);
            // Only numbers listed in dueAt wait; every other number is handed over without
            // waiting, so a request at an unlisted number would go unnoticed here.
            if (std::find(dueAt.begin(), dueAt.end(), n) != dueAt.end()) {
                ++made;
                // ASSERT_TRUE returns only from Feed. The number is streamed so the failure names
                // the one whose request never arrived.
                ASSERT_TRUE(state_->WaitFor([&] { return state_->requests.size() >= made; })) << n;
            }
        }
    }

    // A copy taken under the mutex, so comparing it does not race the worker.
    std::vector<Request> Requests()
    {
        std::lock_guard lock(state_->mutex);
        return state_->requests;
    }

    std::shared_ptr<FakeClientState> state_ = std::make_shared<FakeClientState>();
    std::ostringstream lines_; // read once the restorer is gone
};

// Feeds 1-300. Each of the three requests is made with decoding on and with its bounds as decimal
// strings; resetting the restorer ends its worker, which writes the single log line.
TEST_F(RestorerWork, RequestsEachDueRangeWithDecoding)
{
    auto restorer = Make(Settings());
    Feed(*restorer, Numbers(1, 300), { 100, 200, 300 });
    restorer.reset();
    EXPECT_EQ(
        Requests(), (std::vector<Request> { { "1", "100", true }, { "101", "200", true }, { "201", "300", true } }));
    EXPECT_EQ(lines_.str(), "Restorer stopped\n");
}

// Runs the same sequence twice: once with a repeat count of 1, once with a client that throws. In
// both runs the completer's future becomes ready after the first request, numbers 101-300 make no
// second request, and get does not throw; only the log line tells the two runs apart.
TEST_F(RestorerWork, LastRequestEndsTheWork)
{
    // the repeat count reached, or a failed request
    const struct
    {
        int64_t repeat;
        bool failing;
        const char* line;
    } cases[] = { { 1, false, "Restorer stopped\n" },
        { INT64_MAX, true, "ERROR: Restorer worker: connect: Connection refused\n" } };
    for (const auto& c : cases) {
        // A fresh state and log for each case; the Make call below picks up the new state.
        state_ = std::make_shared<FakeClientState>();
        state_->failing = c.failing;
        lines_.str("");
        auto restorer = Make(Settings(100, 100, 0, c.repeat));
        auto done = restorer->completer();
        Feed(*restorer, Numbers(1, 100), { 100 });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        // Nothing is listed as due, so this only hands over the numbers that would have been due
        // at 200 and 300; the count below shows they made no request.
        Feed(*restorer, Numbers(101, 300), {});
        restorer.reset();
        EXPECT_EQ(Requests().size(), 1u);
        EXPECT_EQ(lines_.str(), c.line);
        EXPECT_NO_THROW(done.get());
    }
}

// With a repeat count of 0 the future is ready before any number is fed, and the ten numbers that
// follow, with period 1 and count 1, make no request.
TEST_F(RestorerWork, RepeatZeroCompletesBeforeAnyNumber)
{
    auto restorer = Make(Settings(1, 1, 0, 0));
    auto done = restorer->completer();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    Feed(*restorer, Numbers(1, 10), {});
    restorer.reset();
    EXPECT_EQ(Requests().size(), 0u);
}

// Nothing in 1-50 is due, so the worker is still waiting for a number when stop is requested. The
// future becoming ready shows that a stop source set after construction ended that wait.
TEST_F(RestorerWork, StopRequestEndsTheWaitOnASilentFeed)
{
    auto restorer = Make(Settings());
    auto done = restorer->completer();
    std::stop_source stop;
    restorer->SetStopToken(stop); // replaced while the worker already waits
    Feed(*restorer, Numbers(1, 50), {});
    stop.request_stop();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    restorer.reset();
    EXPECT_EQ(lines_.str(), "Restorer stopped\n");
    EXPECT_EQ(Requests().size(), 0u);
}

// The client holds its request until the stop, so the work finishes only if the restorer's stop
// reaches the client's wait. Checking is on and a manager is set, yet the log must hold only the
// stop line.
TEST_F(RestorerWork, StopRequestReachesTheClientOfARequestInProgress)
{
    auto restorer = Make(Settings(100, 100, 0, INT64_MAX, true));
    auto manager = std::make_shared<Actions::ActionManager>();
    restorer->SetActionManager(manager);
    restorer->SetupAction(std::make_shared<Actions::RecoveryActionConfig>());
    auto done = restorer->completer();
    std::stop_source stop;
    restorer->SetStopToken(stop);
    state_->holding = true; // the client blocks until the stop
    Feed(*restorer, Numbers(1, 100), { 100 });
    stop.request_stop();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    restorer.reset();
    // The manager is stopped after the restorer is gone, as in every test here that sets one.
    manager->Stop();
    EXPECT_EQ(lines_.str(), "Restorer stopped\n") << "a request cut short is not checked";
}

// With period 10 and count 10, the first request, at 10, blocks while 11-65 pass the due numbers
// 20, 30, 40, 50 and 60. Once released, the restorer makes one request, for the latest completed
// range 51-60, instead of one per missed period.
TEST_F(RestorerWork, NumbersDuringARequestCoalesceIntoTheLatestRange)
{
    auto restorer = Make(Settings(10, 10));
    state_->holding = true;
    Feed(*restorer, Numbers(1, 10), { 10 });
    // five more periods pass while the first request blocks
    for (uint32_t n : Numbers(11, 65)) {
        restorer->SetSeqNum(n);
    }
    state_->Release();
    // Waits until the second request is recorded before the restorer is destroyed.
    ASSERT_TRUE(state_->WaitFor([&] { return state_->requests.size() >= 2 && !state_->held; }));
    restorer.reset();
    EXPECT_EQ(Requests(), (std::vector<Request> { { "1", "10", true }, { "51", "60", true } }));
}

// Destroying the restorer before its work completes leaves the completer's future ready at once,
// holding a std::future_error instead of a value.
TEST_F(RestorerWork, DestroyedBeforeCompletionBreaksThePromise)
{
    auto restorer = Make(Settings());
    auto done = restorer->completer();
    restorer.reset();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_THROW(done.get(), std::future_error);
}

// With check on, each request writes one line to the log; with it off, none. The recovery file
// holds an empty list and the incremental file is empty.
TEST_F(RestorerWork, EachRequestIsCheckedWhenAsked)
{
    testfast::TempDir dir;
    auto config = std::make_shared<Actions::RecoveryActionConfig>();
    config->tcp_recovery_file = dir.write("recovery.txt", "[]");
    config->incremental_files = { dir.write("incremental.txt", "") };
    // Each pass uses a new manager and restorer; the repeat count of 2 matches the two due
    // numbers.
    for (bool check : { true, false }) {
        auto manager = std::make_shared<Actions::ActionManager>();
        auto restorer = Make(Settings(100, 100, 0, 2, check));
        restorer->SetActionManager(manager);
        restorer->SetupAction(config);
        // Captures standard error for this pass, which keeps the checks' error lines out of the
        // test output.
        testfast::CaptureStream err(std::cerr);
        Feed(*restorer, Numbers(1, 200), { 100, 200 });
        restorer.reset();
        manager->Stop();
        const std::string expected = check ? "TCP Recovery cheched in range: 1 - 100\n"
                                             "TCP Recovery cheched in range: 101 - 200\n"
                                           : "";
        // Picks out just the two check lines in a fixed order, because the log also holds the stop
        // line and the checks' lines may arrive in either order.
        std::string text = lines_.str();
        std::string checks;
        for (const char* line :
            { "TCP Recovery cheched in range: 1 - 100\n", "TCP Recovery cheched in range: 101 - 200\n" }) {
            if (text.find(line) != std::string::npos) {
                checks += line;
            }
        }
        EXPECT_EQ(checks, expected) << text;
        // Clears the log for the next pass; the restorer that wrote to it is already gone.
        lines_.str("");
    }
}

// Lines of text, sorted: checks run on several workers in no set order.
std::vector<std::string> SortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each newline, so text that ends in one adds no empty line.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Checks of one group take turns. The restorer's first check starts on its group's worker
// (the other four wait behind it); then a check of the test takes its turn after the stop
// request and holds it while the restorer's waits for its own. The clock is moved, then the
// test's check ends: a waiting check runs only when its turn still comes within the grace, and
// any other is counted as not run.
TEST_F(RestorerWork, AfterAStopRequestAChecksTurnMustComeWithinTheGrace)
{
    using Clock = Actions::ActionManager::Clock;
    using namespace std::chrono_literals;
    // Each case says whether stop is requested, where the fake clock stands when the test's check
    // ends, and how many checks Stop reports as not run. The stop is requested while the clock
    // still reads zero, so at exactly kStopGrace the waiting checks are already too late and all
    // five count as not run.
    const struct
    {
        const char* name;
        bool stopRequested;
        Clock::duration whenTheHolderEnds;
        size_t notRun;
    } cases[] = { { "NoStopRequest", false, 1h, 0 }, { "WithinTheGrace", true, 999ms, 0 },
        { "AtTheEndOfTheGrace", true, Actions::ActionManager::kStopGrace, 5 }, { "LongAfter", true, 1h, 5 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines_.str("");
        testfast::TempDir dir;
        // No replies: a check that runs says so for its begin.
        auto config = std::make_shared<Actions::RecoveryActionConfig>();
        config->tcp_recovery_file = dir.write("recovery.txt", "[]");
        config->incremental_files = { dir.write("incremental.txt", "") };
        config->progress = std::make_shared<Actions::RecoveryCheckProgress>();
        // Copied before await_incremental is set below, so the holder's own check never waits in
        // that hook; the copy still shares the progress object through its shared_ptr.
        Actions::RecoveryActionConfig holderConfig = *config;
        // Reached by the restorer's checks once started, just before they go for their turn,
        // which they may do once the holder has it.
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        bool held = false;
        // Blocks each of the restorer's checks until held is set, and counts how many have reached
        // this point.
        config->await_incremental = [&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            changed.wait(lock, [&] { return held; });
        };
        testfast::CaptureStream err(std::cerr);
        std::stop_source stop;
        // The manager's clock reads this value, so only the test moves time.
        std::atomic<Clock::rep> now { 0 };
        auto manager = std::make_shared<Actions::ActionManager>(
            3, [&now] { return Clock::time_point(Clock::duration(now.load())); });
        manager->SetStopToken(stop);

        // Repeat 5 with checking on: five requests, at 100 through 500, each handed to the manager
        // as a check.
        auto restorer = Make(Settings(100, 100, 0, 5, true));
        restorer->SetActionManager(manager);
        restorer->SetupAction(config);
        Feed(*restorer, Numbers(1, 500), { 100, 200, 300, 400, 500 });
        restorer.reset(); // every check is handed over
        {
            std::unique_lock lock(mutex);
            // Waits until the first restorer check is parked in the hook, before the stop request
            // and before the holder exists.
            ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return started == 1; }));
        }
        if (c.stopRequested) {
            stop.request_stop();
        }

        std::promise<void> holding;
        std::promise<void> release;
        std::ostringstream holderLines;
        Log::LockLogger holderLogger(holderLines, false);
        // The holder is a check built from the same settings and run on its own thread. Its
        // late-turn callback asks the manager whether the turn came too late, then keeps the turn
        // until the test releases it.
        std::thread holder([&] {
            Actions::RecoveryAction action(holderLogger);
            action.Init(holderConfig);
            action.SetRange(1000, 1000);
            action.SetLateTurn([&] {
                // Asked while the clock still reads zero, so the holder itself is never late, even
                // after a stop request.
                const bool late = manager->TurnTooLate();
                holding.set_value();
                release.get_future().wait();
                return late;
            });
            action.Run();
        });
        // From here the holder has the turn; letting the parked check go on makes it go for its
        // turn behind the holder.
        holding.get_future().wait();
        {
            std::lock_guard lock(mutex);
            held = true;
            changed.notify_all();
        }
        // Moves time to the moment the holder ends, which is when the waiting checks' turn comes.
        now = Clock::duration(c.whenTheHolderEnds).count();
        release.set_value();
        holder.join();
        // Stop returns how many handed-over checks never ran: none when the turn came in time, all
        // five otherwise.
        EXPECT_EQ(manager->Stop(), c.notRun);

        // The holder's turn came within the grace: it runs to its end however late that is.
        std::vector<std::string> errors { "ERROR: There is no message with MsgSeqNum = 1000 in recovery dump." };
        std::vector<std::string> lines { "Restorer stopped" };
        // When every check ran, each adds a missing-message error for its begin (1, 101, ..., 401)
        // and a range line ending 99 higher.
        for (int begin = 1; c.notRun == 0 && begin <= 401; begin += 100) {
            errors.push_back(
                "ERROR: There is no message with MsgSeqNum = " + std::to_string(begin) + " in recovery dump.");
            lines.push_back(
                "TCP Recovery cheched in range: " + std::to_string(begin) + " - " + std::to_string(begin + 99));
        }
        std::sort(errors.begin(), errors.end());
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(SortedLines(err.str()), errors);
        EXPECT_EQ(SortedLines(lines_.str()), lines);
        EXPECT_EQ(holderLines.str(), "TCP Recovery cheched in range: 1000 - 1000\n");
    }
}

// A check's memory is freed into the allocator of the thread that took it, which keeps it for
// that thread: a group's checks on every worker in turn left as much with each worker.
TEST_F(RestorerWork, ChecksOfOneGroupRunInTurnOnOneWorker)
{
    testfast::TempDir dir;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread::id> threads; // of the checks, as they start
    // While true, every check stops in the hook after recording its thread.
    bool hold = true;
    auto config = std::make_shared<Actions::RecoveryActionConfig>();
    config->tcp_recovery_file = dir.write("recovery.txt", "[]");
    config->incremental_files = { dir.write("incremental.txt", "") };
    config->await_incremental = [&] {
        std::unique_lock lock(mutex);
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
        changed.wait(lock, [&] { return !hold; });
    };
    // Waits up to 20 seconds until n checks have recorded their thread.
    const auto started = [&](size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return threads.size() >= n; });
    };
    testfast::CaptureStream err(std::cerr);
    auto manager = std::make_shared<Actions::ActionManager>(4, &Actions::ActionManager::Clock::now);
    auto restorer = Make(Settings(100, 100, 0, INT64_MAX, true));
    restorer->SetActionManager(manager);
    restorer->SetupAction(config);
    Feed(*restorer, Numbers(1, 100), { 100 });
    ASSERT_TRUE(started(1));
    // two more checks come while the first one runs, with three workers free
    Feed(*restorer, Numbers(101, 300), { 200, 300 });
    // All three requests are made and none is held before the first check is let go, so the later
    // two are already due while the first still waits in the hook.
    ASSERT_TRUE(state_->WaitFor([&] { return state_->requests.size() == 3 && !state_->held; }));
    {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
    ASSERT_TRUE(started(3));
    restorer.reset();
    manager->Stop();
    // All three ran on the first check's thread, even though other workers were free.
    EXPECT_EQ(threads, std::vector<std::thread::id>(3, threads.front()));
    std::istringstream text(lines_.str());
    std::vector<std::string> checked;
    // Keeps just the check lines; their order shows that the group's checks ran in the order of
    // their ranges.
    for (std::string line; std::getline(text, line);) {
        if (line.starts_with("TCP Recovery cheched")) {
            checked.push_back(line);
        }
    }
    EXPECT_EQ(checked,
        (std::vector<std::string> { "TCP Recovery cheched in range: 1 - 100",
            "TCP Recovery cheched in range: 101 - 200", "TCP Recovery cheched in range: 201 - 300" }));
}

// A group's lane holds no other group's checks back.
TEST_F(RestorerWork, ChecksOfTwoGroupsRunSideBySide)
{
    testfast::TempDir dir;
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    testfast::CaptureStream err(std::cerr);
    auto manager = std::make_shared<Actions::ActionManager>(2, &Actions::ActionManager::Clock::now);
    std::vector<std::unique_ptr<FakeRestorer>> restorers;
    // Each restorer gets its own settings object and its own pair of files.
    for (const char* group : { "a", "b" }) {
        auto config = std::make_shared<Actions::RecoveryActionConfig>();
        config->tcp_recovery_file = dir.write(std::string(group) + "-recovery.txt", "[]");
        config->incremental_files = { dir.write(std::string(group) + "-incremental.txt", "") };
        // each group's check waits until the other's runs too
        config->await_incremental = [&] {
            std::unique_lock lock(mutex);
            ++waiting;
            changed.notify_all();
            // The timeout keeps a check from waiting forever if the other group's check never
            // starts; the test then fails on its own wait below.
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return waiting == 2; });
        };
        restorers.push_back(Make(Settings(100, 100, 0, INT64_MAX, true)));
        restorers.back()->SetActionManager(manager);
        restorers.back()->SetupAction(config);
        // Both restorers share state_, so Feed's count of earlier requests lets the second
        // restorer wait for its own request.
        Feed(*restorers.back(), Numbers(1, 100), { 100 });
    }
    {
        std::unique_lock lock(mutex);
        // Both checks are in the hook at once only if neither group held the other back.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return waiting == 2; }));
    }
    restorers.clear();
    manager->Stop();
}

// With checking on but no manager set, both requests are still made and the log holds only the
// stop line.
TEST_F(RestorerWork, CheckAskedWithoutManagerMakesRequestsOnly)
{
    auto restorer = Make(Settings(100, 100, 0, INT64_MAX, true));
    Feed(*restorer, Numbers(1, 200), { 100, 200 });
    restorer.reset();
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_EQ(lines_.str(), "Restorer stopped\n");
}

} // namespace
