/*
 * Tests WorkingBuffer, a byte array that fills forward from startPos_ or backward down from
 * endPos_, by reading its fields directly. clear(reverse, size) sets the direction, makes sure the
 * capacity is at least size, and puts both positions at 0 or at the end of the array. push appends
 * or prepends a byte, growing the capacity by half when it is full. content() returns the bytes
 * between the two positions.
 */
#include "Fast/Common/WorkingBuffer.h"

#include <gtest/gtest.h>

#include <string>

#include "Fast/Common/Exceptions.h"

namespace {
using Fast::WorkingBuffer;

std::string content(const WorkingBuffer& buffer)
{
    return std::string(
        reinterpret_cast<const char*>(buffer.buffer_ + buffer.startPos_), buffer.endPos_ - buffer.startPos_);
}

TEST(WorkingBuffer, StartsForwardEmptyWithCapacityTwenty)
{
    WorkingBuffer buffer;
    EXPECT_FALSE(buffer.reverse_);
    EXPECT_EQ(buffer.capacity_, 20u);
    EXPECT_EQ(buffer.startPos_, 0u);
    EXPECT_EQ(buffer.endPos_, 0u);
    EXPECT_TRUE(buffer.empty());
}

TEST(WorkingBuffer, ForwardPushAppendsAndGrowsByHalf)
{
    WorkingBuffer buffer;
    buffer.clear(false, 20);
    std::string expected;
    for (int i = 0; i < 31; ++i) {
        const char c = static_cast<char>('A' + i % 26);
        buffer.push(static_cast<Fast::uchar>(c));
        expected.push_back(c);
    }
    // Pushing 31 bytes fills 20 and grows it to 30, then fills 30 and grows it to 45.
    EXPECT_EQ(buffer.capacity_, 45u); // 20 -> 30 -> 45
    EXPECT_EQ(buffer.startPos_, 0u);
    EXPECT_EQ(buffer.endPos_, 31u);
    EXPECT_EQ(content(buffer), expected);
    EXPECT_EQ(buffer.size(), 31u);
}

TEST(WorkingBuffer, ReversePushPrependsAndGrowsAtTheFront)
{
    WorkingBuffer buffer;
    buffer.clear(true, 20);
    EXPECT_EQ(buffer.startPos_, 20u);
    EXPECT_EQ(buffer.endPos_, 20u);
    std::string expected;
    for (int i = 0; i < 21; ++i) {
        const char c = static_cast<char>('a' + i);
        buffer.push(static_cast<Fast::uchar>(c));
        expected.insert(expected.begin(), c);
    }
    // The 21st push finds 20 bytes full and grows the capacity to 30, with the old bytes kept at
    // the end. startPos_ is therefore 30 - 21 = 9 and endPos_ is 30.
    EXPECT_EQ(buffer.capacity_, 30u);
    EXPECT_EQ(buffer.startPos_, 9u);
    EXPECT_EQ(buffer.endPos_, 30u);
    EXPECT_EQ(content(buffer), expected);
}

TEST(WorkingBuffer, ClearKeepsALargerArrayAndReplacesASmallerOne)
{
    WorkingBuffer buffer;
    buffer.clear(false, 100);
    EXPECT_EQ(buffer.capacity_, 100u);
    buffer.push('x');
    // The existing capacity of 100 already covers the requested 10, so the array is kept and both
    // reverse positions move to its end at 100.
    buffer.clear(true, 10);
    EXPECT_EQ(buffer.capacity_, 100u);
    EXPECT_EQ(buffer.startPos_, 100u);
    EXPECT_EQ(buffer.endPos_, 100u);
    EXPECT_TRUE(buffer.reverse_);
    buffer.clear(false, 0);
    EXPECT_EQ(buffer.startPos_, 0u);
    EXPECT_TRUE(buffer.empty());
}

TEST(WorkingBuffer, PopFrontDropsFirstByteAndRefusesWhenEmpty)
{
    WorkingBuffer buffer;
    buffer.clear(false, 20);
    buffer.push('a');
    buffer.push('b');
    buffer.pop_front();
    EXPECT_EQ(content(buffer), "b");
    buffer.pop_front();
    // Once both bytes are gone, pop_front throws UsageError and the positions stay equal.
    try {
        buffer.pop_front();
        FAIL() << "no usage error";
    } catch (const Fast::UsageError& e) {
        EXPECT_STREQ(e.what(), "Coding error: WorkingBuffer: pop_front on empty WorkingBuffer.");
    }
    EXPECT_EQ(buffer.startPos_, buffer.endPos_);
}

TEST(WorkingBuffer, PopFrontOnFreshReverseBufferThrows)
{
    WorkingBuffer buffer;
    buffer.clear(true, 20);
    // A fresh reverse buffer has both positions at the array's end, so it is empty and pop_front
    // refuses.
    EXPECT_THROW(buffer.pop_front(), Fast::UsageError);
}
} // namespace
