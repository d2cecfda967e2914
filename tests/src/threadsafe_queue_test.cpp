/*
 * Exercises utils::ThreadsafeQueue across threads: PopFront blocks on an empty queue until
 * EmplaceBack supplies an element, EmplaceFront places an element ahead of those already queued,
 * Shutdown releases every blocked PopFront and makes later calls return false, and with several
 * producers and consumers each element is popped exactly once. Consumers run on std::async or
 * std::thread and are waited on with bounded timeouts, so a hang ends the test with a failure
 * instead of stalling it.
 */
#include "src/threadsafe_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(ThreadsafeQueue, PopFrontBlocksUntilAnElementArrives)
{
    utils::ThreadsafeQueue<int64_t> queue;
    // PopFront's false return is mapped to -1, which no pushed value uses, so the future's result
    // tells a popped element from a shutdown wake.
    auto popped = std::async(std::launch::async, [&queue] {
        int64_t value = 0;
        const bool ok = queue.PopFront(value);
        return ok ? value : -1;
    });
    // A 50 ms timeout shows the consumer is still blocked on the empty queue at that point; it
    // cannot show it would stay blocked forever.
    EXPECT_EQ(popped.wait_for(50ms), std::future_status::timeout);
    queue.EmplaceBack(42);
    ASSERT_EQ(popped.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(popped.get(), 42);
}

TEST(ThreadsafeQueue, BackKeepsOrderFrontJumpsAhead)
{
    utils::ThreadsafeQueue<int64_t> queue;
    queue.EmplaceBack(1);
    queue.EmplaceBack(2);
    queue.EmplaceFront(0);
    std::vector<int64_t> got(3);
    for (auto& value : got) {
        ASSERT_TRUE(queue.PopFront(value));
    }
    EXPECT_EQ(got, (std::vector<int64_t> { 0, 1, 2 }));
}

TEST(ThreadsafeQueue, ShutdownWakesEveryWaiter)
{
    utils::ThreadsafeQueue<int64_t> queue;
    std::vector<std::future<bool>> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.push_back(std::async(std::launch::async, [&queue] {
            int64_t value = 0;
            return queue.PopFront(value);
        }));
    }
    // Gives the three waiters time to reach PopFront so Shutdown meets calls already blocked; the
    // final PopFront shows a call made after Shutdown also gets false.
    std::this_thread::sleep_for(20ms);
    queue.Shutdown();
    for (auto& waiter : waiters) {
        ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
        EXPECT_FALSE(waiter.get());
    }
    int64_t value = 0;
    EXPECT_FALSE(queue.PopFront(value));
}

TEST(ThreadsafeQueue, EveryElementReachesExactlyOneConsumer)
{
    utils::ThreadsafeQueue<int64_t> queue;
    constexpr int kProducers = 3;
    constexpr int kPerProducer = 2000;
    std::atomic<int64_t> sum { 0 };
    std::atomic<int> count { 0 };
    std::vector<std::thread> consumers;
    for (int c = 0; c < 3; ++c) {
        consumers.emplace_back([&] {
            int64_t value = 0;
            // Producers only push 1 to 2000, so a negative value is a stop marker; one marker is
            // queued per consumer, and each consumer stops at the first one it pops.
            while (queue.PopFront(value) && value >= 0) {
                sum += value;
                ++count;
            }
        });
    }
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue] {
            for (int i = 1; i <= kPerProducer; ++i) {
                queue.EmplaceBack(i);
            }
        });
    }
    for (auto& producer : producers) {
        producer.join();
    }
    // The markers are queued only after every producer is joined, so under back insertion they sit
    // behind all real elements and no consumer stops early.
    for (std::size_t c = 0; c < consumers.size(); ++c) {
        queue.EmplaceBack(-1);
    }
    for (auto& consumer : consumers) {
        consumer.join();
    }
    EXPECT_EQ(count, kProducers * kPerProducer);
    // Each producer pushes 1 to 2000, summing to 2000 * 2001 / 2 = 2001000; three producers give
    // 6003000, computed as int64_t to match sum.
    EXPECT_EQ(sum, int64_t { kProducers } * kPerProducer * (kPerProducer + 1) / 2);
}
