#include "src/receivers/live_output.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace {

using receivers::LiveOutput;

LiveOutput::Clock::time_point gNow;
LiveOutput::Clock::time_point FakeNow()
{
    return gNow;
}

class LiveOutputFile : public ::testing::Test
{
protected:
    std::string Written() const { return testfast::readFile(path_); }

    testfast::TempDir dir_;
    const std::string path_ = dir_.file("out.txt");
    boost::asio::io_context io_;
};

TEST_F(LiveOutputFile, HeldFlushReachesTheFileOnceATurnWritesNothingMore)
{
    LiveOutput out(&io_, &FakeNow);
    ASSERT_TRUE(out.open(path_));
    out << "first\n" << std::flush;
    out << "second\n" << std::flush;
    EXPECT_EQ(Written(), "");
    io_.poll();
    EXPECT_EQ(Written(), "first\nsecond\n");
    // Nothing is left waiting on the context once the file is current.
    io_.restart();
    EXPECT_EQ(io_.poll(), 0u);
}

TEST_F(LiveOutputFile, UnderContinuousRecordsTheFileLagsAtMostTheInterval)
{
    const auto step = std::chrono::milliseconds(10);
    LiveOutput out(&io_, &FakeNow);
    ASSERT_TRUE(out.open(path_));
    // A connection that always has its next datagram waiting: its completion is ready before
    // the record of the current one is written.
    std::string sent;
    size_t held = 0;
    int left = 60;
    std::function<void()> datagram = [&] {
        if (--left > 0) {
            boost::asio::post(io_, datagram);
        }
        gNow += step;
        const std::string record = "record at " + std::to_string(gNow.time_since_epoch().count()) + "\n";
        out << record << std::flush;
        sent += record;
        const std::string written = Written();
        ASSERT_EQ(sent.compare(0, written.size(), written), 0);
        held = std::max(held, sent.size() - written.size());
        // Everything up to one interval and a step ago is in the file.
        EXPECT_GE(written.size() + (LiveOutput::kFlushInterval / step + 1) * record.size(), sent.size());
    };
    boost::asio::post(io_, datagram);
    io_.run();
    EXPECT_GT(held, 0u) << "every record went out at once";
    EXPECT_EQ(Written(), sent);
}

TEST_F(LiveOutputFile, WaitReturnsOnceEveryRecordWrittenBeforeItIsInTheFile)
{
    LiveOutput out(&io_, &FakeNow); // the interval never passes: only a wait writes out
    ASSERT_TRUE(out.open(path_));
    // A connection that always has its next datagram waiting, on the context's thread (this one).
    std::string sent;
    std::function<void()> datagram = [&] {
        boost::asio::post(io_, datagram);
        const std::string record = "record " + std::to_string(sent.size()) + "\n";
        out << record << std::flush;
        sent += record;
    };
    boost::asio::post(io_, datagram);
    for (int i = 0; i < 20; ++i) {
        io_.run_one();
    }
    ASSERT_EQ(Written(), "") << "the records are held";
    const std::string before = sent;
    auto waited = std::async(std::launch::async, out.CurrentFileWait());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waited.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the wait did not return";
        io_.run_one();
    }
    const std::string written = Written();
    EXPECT_EQ(written.compare(0, before.size(), before), 0) << written.substr(0, 200);
    EXPECT_EQ(sent.compare(0, written.size(), written), 0);
}

TEST_F(LiveOutputFile, SettleWritesEverythingOutAndEveryWaitReturnsAtOnceAfterIt)
{
    std::function<void()> wait;
    {
        LiveOutput out(&io_, &FakeNow);
        ASSERT_TRUE(out.open(path_));
        wait = out.CurrentFileWait();
        out << "held\n" << std::flush;
        ASSERT_EQ(Written(), "");
        out.Settle(); // nothing runs the context any more
        EXPECT_EQ(Written(), "held\n");
        wait();
    }
    wait(); // the output is gone
    LiveOutput direct(nullptr);
    ASSERT_TRUE(direct.open(path_));
    direct.CurrentFileWait()(); // every flush goes through at once: nothing to wait for
}

TEST_F(LiveOutputFile, FailedHeldWriteFailsTheNextFlush)
{
    LiveOutput out(&io_, &FakeNow);
    ASSERT_TRUE(out.open("/dev/full"));
    out << "record\n" << std::flush;
    EXPECT_TRUE(out.good());
    io_.poll();
    out << "next\n" << std::flush;
    EXPECT_TRUE(out.bad());
}

TEST_F(LiveOutputFile, WithoutAContextEveryFlushGoesThroughAtOnce)
{
    LiveOutput out(nullptr);
    ASSERT_TRUE(out.open(path_));
    out << "line\n" << std::flush;
    EXPECT_EQ(Written(), "line\n");
}

TEST_F(LiveOutputFile, EverythingReachesTheFileWhenItClosesAndOpenFailsOnAMissingFolder)
{
    {
        LiveOutput out(&io_, &FakeNow);
        ASSERT_TRUE(out.open(path_));
        out << std::string(200000, 'x') << std::flush << "end";
    }
    EXPECT_EQ(Written(), std::string(200000, 'x') + "end");
    LiveOutput missing(nullptr);
    EXPECT_FALSE(missing.open(dir_.file("no/such/folder/out.txt")));
    EXPECT_FALSE(missing.good());
}

} // namespace
