#include "src/stoppable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stop_token>

namespace {

// Only reached when a stop request did not arrive.
constexpr std::chrono::seconds kDeadline { 30 };

// Stops itself or waits on its thread for a stop request, as the program's stoppable
// objects do.
struct Worker : Stoppable
{
    void Stop() { stop_token_.request_stop(); }

    // Waits on another thread until a stop request arrives.
    std::future<void> WaitForStop()
    {
        return std::async(std::launch::async, [token = stop_token_.get_token()] {
            std::mutex mutex;
            std::condition_variable_any woken;
            std::unique_lock lock(mutex);
            woken.wait(lock, token, [] { return false; });
        });
    }
};

// Whether the thread waiting on worker's stop state woke; one that did not is let out.
bool Woke(std::future<void>& waiting, Worker& worker)
{
    const bool woke = waiting.wait_for(kDeadline) == std::future_status::ready;
    worker.Stop();
    return woke;
}

} // namespace

TEST(Stoppable, ARequestOnTheSourceItIsGivenReachesItsWaitingThread)
{
    // the request made after the source was handed over, or before (a stop signal that
    // came while the object was being built)
    for (const bool requestFirst : { false, true }) {
        SCOPED_TRACE(requestFirst ? "request first" : "source first");
        std::stop_source process;
        Worker worker;
        if (requestFirst) {
            process.request_stop();
        }
        worker.SetStopToken(process);
        auto waiting = worker.WaitForStop();
        if (!requestFirst) {
            process.request_stop();
        }
        EXPECT_TRUE(Woke(waiting, worker));
    }
}

TEST(Stoppable, StoppingItselfReachesTheHolderOfTheSourceAndEveryObjectSharingIt)
{
    std::stop_source process;
    Worker first;
    Worker second;
    first.SetStopToken(process);
    second.SetStopToken(process);
    auto waiting = second.WaitForStop();
    first.Stop();
    EXPECT_TRUE(process.stop_requested());
    EXPECT_TRUE(Woke(waiting, second));
}

TEST(Stoppable, WithoutASharedSourceItStopsAlone)
{
    std::stop_source process;
    Worker shared;
    shared.SetStopToken(process);
    auto sharedWaiting = shared.WaitForStop();
    Worker own;
    auto ownWaiting = own.WaitForStop();
    own.Stop();
    EXPECT_TRUE(Woke(ownWaiting, own));
    EXPECT_FALSE(process.stop_requested());
    process.request_stop(); // lets the shared worker's thread end
    EXPECT_TRUE(Woke(sharedWaiting, shared));
}
