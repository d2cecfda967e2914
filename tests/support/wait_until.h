#pragma once
// Waiting on events from other threads with a deadline that only matters on failure.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace testfast {

// Polls pred until it holds; false when it does not within the time.
template <typename Pred>
bool WaitUntil(Pred pred, int timeoutSeconds = 30)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Joins a thread once it has signalled its end through ended. A thread that does not end in
// time (hung or spinning) ends the test program with a failure status: nothing else could
// stop it, and the test's objects cannot go while it uses them.
inline void JoinOrEnd(std::thread& thread, std::future<void> ended, const char* what, int timeoutSeconds = 30)
{
    if (ended.wait_for(std::chrono::seconds(timeoutSeconds)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not end\n", what);
        std::_Exit(1);
    }
    thread.join();
}

} // namespace testfast
