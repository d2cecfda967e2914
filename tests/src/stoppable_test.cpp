#include "src/stoppable.h"

#include <gtest/gtest.h>

namespace {

struct Worker : Stoppable
{
    bool StopRequested() const { return stop_token_.stop_requested(); }
    std::stop_source& Source() { return stop_token_; }
};

} // namespace

TEST(Stoppable, EachObjectStartsWithItsOwnStopState)
{
    Worker a;
    Worker b;
    a.Source().request_stop();
    EXPECT_TRUE(a.StopRequested());
    EXPECT_FALSE(b.StopRequested());
}

TEST(Stoppable, ObjectsGivenTheSameSourceSeeOneRequest)
{
    std::stop_source shared;
    Worker a;
    Worker b;
    a.SetStopToken(shared);
    b.SetStopToken(shared);
    shared.request_stop();
    EXPECT_TRUE(a.StopRequested());
    EXPECT_TRUE(b.StopRequested());
}

TEST(Stoppable, CopyTakenBeforeReplacementKeepsTheOldState)
{
    Worker a;
    Worker b;
    b.SetStopToken(a.Source());
    std::stop_source replacement;
    a.SetStopToken(replacement);
    replacement.request_stop();
    EXPECT_TRUE(a.StopRequested());
    EXPECT_FALSE(b.StopRequested());
}
