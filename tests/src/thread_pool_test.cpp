#include "src/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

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
    std::atomic<bool> release { false };
    std::atomic<int> finished { 0 };
    pool.Submit([&] {
        started.set_value();
        while (!release) {
            std::this_thread::sleep_for(1ms);
        }
        ++finished;
    });
    for (int i = 0; i < 5; ++i) {
        pool.Submit([&finished] { finished += 100; });
    }
    started.get_future().wait();
    std::thread releaser([&release] {
        std::this_thread::sleep_for(30ms);
        release = true;
    });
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
    utils::ThreadPool pool(2);
    pool.Join();
    std::atomic<int> ran { 0 };
    pool.Submit([&ran] { ++ran; });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ran, 0);
}

TEST(ThreadPool, DestroyedWithoutJoinEndsItsIdleWorkers)
{
    auto destroyed = std::async(std::launch::async, [] {
        utils::ThreadPool pool(4);
        std::this_thread::sleep_for(10ms);
    });
    EXPECT_EQ(destroyed.wait_for(5s), std::future_status::ready);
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
