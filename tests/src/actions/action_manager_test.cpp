#include "src/actions/action_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace {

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
    manager.Stop();
    EXPECT_EQ(done.load(), 63);
    manager.Stop(); // again: nothing left to do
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

} // namespace
