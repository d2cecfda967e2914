#include "src/actions/action_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = Actions::ActionManager::Clock;

TEST(ActionManager, StopRunsEveryQueuedCheckToItsEnd)
{
    std::atomic<int> done { 0 };
    Actions::ActionManager manager;
    // more checks than workers, one of them failing: none is dropped
    for (int i = 0; i < 64; ++i) {
        manager.Add([&done, i] {
            if (i == 3) {
                throw std::runtime_error("a failing check");
            }
            ++done;
        });
    }
    EXPECT_EQ(manager.Stop(), 0u);
    EXPECT_EQ(done.load(), 63);
    EXPECT_EQ(manager.Stop(), 0u); // again: nothing left to do
}

TEST(ActionManager, DestructionAlsoFinishesQueuedChecks)
{
    std::atomic<int> done { 0 };
    {
        Actions::ActionManager manager;
        for (int i = 0; i < 16; ++i) {
            manager.Add([&done] { ++done; });
        }
    }
    EXPECT_EQ(done.load(), 16);
}

// Moments after which something happens, and whether each lies past the stop's grace.
struct Moment
{
    const char* name;
    bool stopRequested;
    Clock::duration when;
    bool pastGrace;
};

const Moment kMoments[] = { { "NoStopRequest", false, 1h, false }, { "WithinTheGrace", true, 999ms, false },
    { "AtTheEndOfTheGrace", true, Actions::ActionManager::kStopGrace, true }, { "LongAfter", true, 1h, true } };

// A manager whose clock the test moves by hand, and the stop source it watches.
struct HandDriven
{
    explicit HandDriven(size_t workers)
        : manager(workers, [this] { return Clock::time_point(Clock::duration(now.load())); })
    {
        manager.SetStopToken(stop);
    }
    // At the moment's time, with the stop requested first when the moment has one.
    void Reach(const Moment& moment)
    {
        if (moment.stopRequested) {
            stop.request_stop();
        }
        now = moment.when.count();
    }

    std::atomic<Clock::rep> now { 0 };
    std::stop_source stop;
    Actions::ActionManager manager;
};

// One worker: a check runs, four wait, the run is stopped; the time when the running check
// ends decides which of the four still run.
TEST(ActionManager, AfterAStopRequestQueuedChecksStartOnlyWithinTheGrace)
{
    for (const Moment& moment : kMoments) {
        SCOPED_TRACE(moment.name);
        HandDriven driven(1);
        std::atomic<int> ran { 0 };
        std::promise<void> started;
        std::promise<void> release;
        driven.manager.Add([&] {
            started.set_value();
            release.get_future().wait();
            ++ran;
        });
        for (int i = 0; i < 4; ++i) {
            driven.manager.Add([&ran] { ++ran; });
        }
        started.get_future().wait();
        driven.Reach(moment);
        release.set_value();
        EXPECT_EQ(driven.manager.Stop(), moment.pastGrace ? 4u : 0u);
        EXPECT_EQ(ran, moment.pastGrace ? 1 : 5);
    }
}

// A check that has started asks for its turn once the clock has moved: a turn past the
// grace is refused, and the check counts among those Stop reports as not run.
TEST(ActionManager, AfterAStopRequestATurnPastTheGraceCountsAsNotRun)
{
    for (const Moment& moment : kMoments) {
        SCOPED_TRACE(moment.name);
        HandDriven driven(2);
        std::promise<void> started;
        std::promise<void> turn;
        std::promise<bool> late;
        driven.manager.Add([&] {
            started.set_value();
            turn.get_future().wait();
            late.set_value(driven.manager.TurnTooLate());
        });
        started.get_future().wait();
        driven.Reach(moment);
        turn.set_value();
        EXPECT_EQ(late.get_future().get(), moment.pastGrace);
        EXPECT_EQ(driven.manager.Stop(), moment.pastGrace ? 1u : 0u);
        EXPECT_EQ(driven.manager.Stop(), 0u); // counted once
    }
}

TEST(ActionManager, TasksOfOneLaneRunInTurnOnOneWorkerWhileOtherLanesGoOn)
{
    Actions::ActionManager manager(3, &Clock::now);
    const std::size_t lane = manager.NewLane();
    const std::size_t other = manager.NewLane();
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    const auto record = [&](int i) {
        std::lock_guard lock(mutex);
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
    };
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    manager.Add(
        [&, released] {
            released.wait();
            record(0);
        },
        lane);
    for (int i = 1; i < 6; ++i) {
        manager.Add([&, i] { record(i); }, lane);
    }
    std::promise<void> otherRan;
    manager.Add([&otherRan] { otherRan.set_value(); }, other);
    EXPECT_EQ(otherRan.get_future().wait_for(20s), std::future_status::ready);
    release.set_value();
    EXPECT_EQ(manager.Stop(), 0u);
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ(threads, std::vector<std::thread::id>(6, threads.front()));
}

TEST(ActionManager, AStopLeavesTheQueuedChecksOfEveryLaneUnrun)
{
    HandDriven driven(2);
    Actions::ActionManager& manager = driven.manager;
    std::atomic<int> ran { 0 };
    std::latch started(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int group = 0; group < 2; ++group) {
        const std::size_t lane = manager.NewLane();
        manager.Add(
            [&, released] {
                started.count_down();
                released.wait();
                ++ran;
            },
            lane);
        for (int i = 0; i < 3; ++i) {
            manager.Add([&ran] { ++ran; }, lane);
        }
    }
    started.wait();
    driven.Reach({ "AtTheEndOfTheGrace", true, Actions::ActionManager::kStopGrace, true });
    release.set_value();
    EXPECT_EQ(manager.Stop(), 6u);
    EXPECT_EQ(ran, 2);
}

} // namespace
