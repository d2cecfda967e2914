#include "src/thread_pool.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The process's address space in use now.
rlim_t VirtualMemoryBytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    rlim_t kb = 0;
    while (status >> key) {
        if (key == "VmSize:") {
            status >> kb;
            break;
        }
    }
    return kb * 1024;
}

} // namespace

TEST(ThreadPool, JoinRunsEveryTaskSubmittedFromManyThreads)
{
    utils::ThreadPool pool(3);
    std::atomic<int> ran { 0 };
    std::vector<std::thread> submitters;
    for (int s = 0; s < 4; ++s) {
        submitters.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                pool.Submit([&ran] { ++ran; });
            }
        });
    }
    for (auto& submitter : submitters) {
        submitter.join();
    }
    pool.Join();
    EXPECT_EQ(ran, 1000);
}

TEST(ThreadPool, JoinWaitsForSlowQueuedTasks)
{
    utils::ThreadPool pool(2);
    std::atomic<int> finished { 0 };
    for (int i = 0; i < 5; ++i) {
        pool.Submit([&finished] {
            std::this_thread::sleep_for(20ms);
            ++finished;
        });
    }
    pool.Join();
    EXPECT_EQ(finished, 5);
}

TEST(ThreadPool, ThrowingTaskDoesNotEndItsWorker)
{
    utils::ThreadPool pool(1);
    std::atomic<int> ran { 0 };
    pool.Submit([] { throw std::runtime_error("task failed"); });
    pool.Submit(utils::Task {});
    pool.Submit([&ran] { ++ran; });
    pool.Join();
    EXPECT_EQ(ran, 1);
}

TEST(ThreadPool, ShutdownFinishesRunningTasksAndDropsQueuedOnes)
{
    utils::ThreadPool pool(1);
    std::promise<void> started;
    std::promise<void> release;
    std::promise<void> shutdownCalled;
    std::atomic<int> finished { 0 };
    pool.Submit([&] {
        started.set_value();
        release.get_future().wait();
        ++finished;
    });
    for (int i = 0; i < 5; ++i) {
        pool.Submit([&finished] { finished += 100; });
    }
    started.get_future().wait();
    std::thread releaser([&] {
        shutdownCalled.get_future().wait();
        // The running task must outlast Shutdown's queueing of its stop tasks, and the pool
        // shows no sign of that; Shutdown queues them at once, so this real-time wait only
        // fails a correct pool on a machine stalled for half a second.
        std::this_thread::sleep_for(500ms);
        release.set_value();
    });
    shutdownCalled.set_value();
    pool.Shutdown();
    releaser.join();
    EXPECT_EQ(finished, 1);
}

TEST(ThreadPool, ZeroWorkersReturnAtOnceAndRunNothing)
{
    utils::ThreadPool pool(0);
    std::atomic<int> ran { 0 };
    pool.Submit([&ran] { ++ran; });
    pool.Join();
    pool.Shutdown();
    EXPECT_EQ(ran, 0);
}

TEST(ThreadPool, TasksSubmittedAfterCloseNeverRun)
{
    std::atomic<int> ran { 0 };
    {
        utils::ThreadPool pool(2);
        pool.Join();
        pool.Submit([&ran] { ++ran; });
    }
    // the pool is gone with every thread that could have run the task, late or not
    EXPECT_EQ(ran, 0);
}

TEST(ThreadPool, DestroyedWithoutJoinEndsItsIdleWorkers)
{
    auto destroyed = std::async(std::launch::async, [] {
        utils::ThreadPool pool(4);
        std::this_thread::sleep_for(10ms);
    });
    // only reached when a worker was left waiting
    EXPECT_EQ(destroyed.wait_for(30s), std::future_status::ready);
}

TEST(ThreadPool, DestroyedWhileBusyWaitsForTheRunningTask)
{
    std::atomic<bool> finished { false };
    {
        utils::ThreadPool pool(1);
        std::promise<void> started;
        pool.Submit([&] {
            started.set_value();
            std::this_thread::sleep_for(30ms);
            finished = true;
        });
        started.get_future().wait();
    }
    EXPECT_TRUE(finished);
}

// One worker: the first task runs while the others wait in the queue; expiry is set by the
// test before that task ends, or by one of the tasks itself.
TEST(ThreadPool, OnceExpiredQueuedTasksAreLeftUnrunAndCounted)
{
    const struct
    {
        const char* name;
        int expiresIn; // the task that sets expiry (-1: the test, before the first ends; 6: none)
        int ran;
        size_t left;
    } cases[] = { { "Never", 6, 6, 0 }, { "WhileTheFirstRuns", -1, 1, 5 }, { "ByTheThirdTask", 2, 3, 3 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> expired { false };
        std::atomic<int> ran { 0 };
        std::promise<void> started;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        utils::ThreadPool pool(1, [&expired] { return expired.load(); });
        for (int i = 0; i < 6; ++i) {
            pool.Submit([&, i, released] {
                if (i == 0) {
                    started.set_value();
                    released.wait();
                }
                ++ran;
                if (i == c.expiresIn) {
                    expired = true;
                }
            });
        }
        started.get_future().wait();
        if (c.expiresIn < 0) {
            expired = true;
        }
        release.set_value();
        EXPECT_EQ(pool.Join(), c.left);
        EXPECT_EQ(ran, c.ran);
    }
}

// Workers that cannot all be made (the process is out of threads or memory) leave the
// constructor with its error, the workers already made ended, rather than waiting on a queue
// that is going away.
TEST(ThreadPool, WorkersThatCannotBeMadeEndConstructionWithItsError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Bounded only so that the fault fails the test instead of hanging it.
            alarm(120);
            // Room for a few stacks only: making a thread fails soon after.
            rlimit limit {};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = VirtualMemoryBytes() + 64 * 1024 * 1024;
            setrlimit(RLIMIT_AS, &limit);
            try {
                utils::ThreadPool pool(10'000);
            } catch (const std::system_error&) {
                std::_Exit(3);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(3), "");
}
