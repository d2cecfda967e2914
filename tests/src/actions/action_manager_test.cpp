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

// One worker on a clock moved by hand: a check runs, four wait, the run is stopped; the
// time when the running check ends decides which of the four still run.
TEST(ActionManager, AfterAStopRequestQueuedChecksStartOnlyWithinTheGrace)
{
    const Clock::time_point t0 {};
    const struct
    {
        const char* name;
        bool stopRequested;
        Clock::duration whenTheRunningCheckEnds;
        int ran;
        size_t left;
    } cases[] = { { "NoStopRequest", false, 1h, 5, 0 }, { "WithinTheGrace", true, 999ms, 5, 0 },
        { "AtTheEndOfTheGrace", true, Actions::ActionManager::kStopGrace, 1, 4 }, { "LongAfter", true, 1h, 1, 4 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<Clock::rep> now { t0.time_since_epoch().count() };
        std::stop_source stop;
        std::atomic<int> ran { 0 };
        std::promise<void> started;
        std::promise<void> release;
        Actions::ActionManager manager(1, [&now] { return Clock::time_point(Clock::duration(now.load())); });
        manager.SetStopToken(stop);
        manager.Add([&] {
            started.set_value();
            release.get_future().wait();
            ++ran;
        });
        for (int i = 0; i < 4; ++i) {
            manager.Add([&ran] { ++ran; });
        }
        started.get_future().wait();
        if (c.stopRequested) {
            stop.request_stop();
        }
        now = (t0 + c.whenTheRunningCheckEnds).time_since_epoch().count();
        release.set_value();
        EXPECT_EQ(manager.Stop(), c.left);
        EXPECT_EQ(ran, c.ran);
    }
}

// A check that has started asks for its turn once the clock has moved: a turn past the
// grace is refused, and the check counts among those Stop reports as not run.
TEST(ActionManager, AfterAStopRequestATurnPastTheGraceCountsAsNotRun)
{
    const Clock::time_point t0 {};
    const struct
    {
        const char* name;
        bool stopRequested;
        Clock::duration whenTheTurnComes;
        bool late;
    } cases[] = { { "NoStopRequest", false, 1h, false }, { "WithinTheGrace", true, 999ms, false },
        { "AtTheEndOfTheGrace", true, Actions::ActionManager::kStopGrace, true }, { "LongAfter", true, 1h, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<Clock::rep> now { t0.time_since_epoch().count() };
        std::stop_source stop;
        std::promise<void> started;
        std::promise<void> turn;
        std::promise<bool> late;
        Actions::ActionManager manager(2, [&now] { return Clock::time_point(Clock::duration(now.load())); });
        manager.SetStopToken(stop);
        manager.Add([&] {
            started.set_value();
            turn.get_future().wait();
            late.set_value(manager.TurnTooLate());
        });
        started.get_future().wait();
        if (c.stopRequested) {
            stop.request_stop();
        }
        now = (t0 + c.whenTheTurnComes).time_since_epoch().count();
        turn.set_value();
        EXPECT_EQ(late.get_future().get(), c.late);
        EXPECT_EQ(manager.Stop(), c.late ? 1u : 0u);
        EXPECT_EQ(manager.Stop(), 0u); // counted once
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
    std::atomic<Clock::rep> now { 0 };
    std::stop_source stop;
    std::atomic<int> ran { 0 };
    std::latch started(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Actions::ActionManager manager(2, [&now] { return Clock::time_point(Clock::duration(now.load())); });
    manager.SetStopToken(stop);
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
    stop.request_stop();
    now = Clock::duration(Actions::ActionManager::kStopGrace).count();
    release.set_value();
    EXPECT_EQ(manager.Stop(), 6u);
    EXPECT_EQ(ran, 2);
}

} // namespace
