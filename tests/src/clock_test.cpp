/*
 * Checks utils::SystemClock::SleepFor both ways: with an empty stop_token it sleeps at least the
 * full 20 ms by steady_clock, and a stop request ends a 60 s sleep on another thread well inside
 * 30 s.
 */
#include "src/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>

using namespace std::chrono_literals;

TEST(SystemClock, SleepLastsAtLeastItsDuration)
{
    const auto begin = std::chrono::steady_clock::now();
    utils::SystemClock().SleepFor(20ms, std::stop_token {});
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 20ms);
}

TEST(SystemClock, StopRequestEndsTheSleep)
{
    std::stop_source stop;
    auto sleeping = std::async(
        std::launch::async, [token = stop.get_token()] { utils::SystemClock().SleepFor(60s, token); });
    stop.request_stop();
    // a sleep that ignored the request would take the whole minute
    EXPECT_EQ(sleeping.wait_for(30s), std::future_status::ready);
}
