// Error lines written while memory has run out. This program replaces the global allocator
// so that a test can make every allocation fail; no other test shares it.
#include "src/log/lock_logger.h"
#include "src/message_handlers/message_counter.h"
#include "src/scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>

namespace {
std::atomic<bool> gAllocationsFail { false };
} // namespace

void* operator new(std::size_t size)
{
    if (gAllocationsFail.load()) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Every allocation fails while it lives.
class NoMemory
{
public:
    NoMemory() { gAllocationsFail = true; }
    ~NoMemory() { gAllocationsFail = false; }
    NoMemory(const NoMemory&) = delete;
    NoMemory& operator=(const NoMemory&) = delete;
};

// A stream over a fixed array: writing to it never allocates.
class FixedStream
{
public:
    FixedStream()
        : stream_(&buffer_)
    {}
    std::ostream& stream() { return stream_; }
    std::string_view text() const { return buffer_.text(); }

private:
    struct Buffer : std::streambuf
    {
        Buffer() { setp(data_, data_ + sizeof data_); }
        std::string_view text() const { return { pbase(), static_cast<size_t>(pptr() - pbase()) }; }
        char data_[4096];
    };
    Buffer buffer_;
    std::ostream stream_;
};

// In a process of its own, so that this line is the first the process writes under the
// standard-error lock: the lock is made when first taken, here with no memory left.
TEST(LinesOutOfMemory, FirstErrorLineOfTheProcessIsWrittenWithNoMemoryLeft)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Log::LockLogger logger(std::cout, false);
            {
                NoMemory none;
                std::lock_guard lock(logger);
                logger << Log::Error << "Out of memory" << std::endl;
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^Out of memory\n$");
}

TEST(LinesOutOfMemory, LineTooLongForTheMemoryLeftCostsNoLaterLine)
{
    FixedStream out;
    Log::LockLogger logger(out.stream(), false);
    const std::string longText(100, 'x');
    {
        std::lock_guard lock(logger);
        logger << Log::Info << "first line" << std::endl;
    }
    {
        NoMemory none;
        std::lock_guard lock(logger);
        logger << Log::Info << longText << std::endl;
    }
    {
        std::lock_guard lock(logger);
        logger << "next line" << std::endl;
    }
    // what the line could hold, ended, then the next line whole
    const std::string_view text = out.text();
    ASSERT_GE(text.size(), 22u);
    EXPECT_EQ(text.substr(0, 11), "first line\n");
    EXPECT_EQ(text.substr(text.size() - 11), "\nnext line\n");
    const std::string_view held = text.substr(11, text.size() - 22);
    EXPECT_EQ(held, std::string_view(longText).substr(0, held.size()));
}

} // namespace

namespace {

// A clock whose reading fails for lack of memory, and takes the rest of it.
class ExhaustingClock : public utils::Clock
{
public:
    boost::posix_time::ptime UniversalTime() override { return Exhaust(); }
    boost::posix_time::ptime LocalTime() override { return Exhaust(); }
    void SleepFor(std::chrono::microseconds, std::stop_token) override {}

private:
    static boost::posix_time::ptime Exhaust()
    {
        gAllocationsFail = true;
        throw std::bad_alloc();
    }
};

// Its build takes memory that its release gives back.
class ExhaustingRun
{
public:
    ExhaustingRun(const BrenwickConfig&, Log::LockLogger&) {}
    ~ExhaustingRun() { gAllocationsFail = false; }
    ExhaustingRun(const ExhaustingRun&) = delete;
    ExhaustingRun& operator=(const ExhaustingRun&) = delete;
    void SetReceiveBufSize(int)
    {
        gAllocationsFail = true;
        throw std::bad_alloc();
    }
    void SetStopToken(const std::stop_source&) {}
    void Run() {}
    void Stop() {}
};

} // namespace

// The statistics thread ends the process with its line and status 1, not with an abort.
TEST(LinesOutOfMemory, StatisticsFailureForLackOfMemoryEndsWithItsLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FixedStream out;
            Log::LockWriter writer(out.stream());
            ExhaustingClock clock;
            MessageCounter counter(writer, 1000, clock);
            counter.Start();
            while (true) {
                std::this_thread::yield(); // the worker ends the process
            }
        },
        ::testing::ExitedWithCode(1), "^Exception in MessageCounter::WorkThread: std::bad_alloc\n$");
}

// The daily restart's worker releases its runs, then logs why it failed.
TEST(LinesOutOfMemory, SchedulerFailureForLackOfMemoryIsLoggedOnceTheRunIsReleased)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Log::LockLogger logger(std::cout, false);
            BrenwickConfig config;
            BasicScheduler<ExhaustingRun> scheduler(config, logger, utils::SystemClock(),
                [](const BrenwickConfig& c, Log::LockLogger& l) { return std::make_unique<ExhaustingRun>(c, l); });
            scheduler.Run(4096);
            scheduler.Stop();
            std::exit(scheduler.Failed() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "^Exception in Scheduler::WorkThread: std::bad_alloc\n$");
}
