// Error lines written while memory has run out. This program replaces the global allocator
// so that a test can make every allocation fail; no other test shares it.
#include "src/log/lock_logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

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
