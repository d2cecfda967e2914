/*
 * Checks a set of sequence numbers stored as ranges. Consecutive inserts merge into one range, a
 * late number fills a gap and joins its neighbours, and a duplicate changes nothing. A cap forgets
 * the lowest ranges, and 0 and the largest uint64_t are held without wrapping.
 */
#include "src/message_handlers/seq_num_ranges.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

TEST(SeqNumRanges, ConsecutiveNumbersCollapseIntoOneRange)
{
    SeqNumRanges ranges;
    // A million inserts in order must stay one range, not a million.
    for (uint64_t n = 1; n <= 1'000'000; ++n) {
        ranges.Insert(n);
    }
    EXPECT_EQ(ranges.Ranges(), 1u);
    EXPECT_TRUE(ranges.Contains(1));
    EXPECT_TRUE(ranges.Contains(1'000'000));
    EXPECT_FALSE(ranges.Contains(0));
    EXPECT_FALSE(ranges.Contains(1'000'001));
}

TEST(SeqNumRanges, GapsSplitRangesAndLateNumbersJoinThem)
{
    SeqNumRanges ranges;
    for (uint64_t n : { 1, 2, 5, 6, 9 }) {
        ranges.Insert(n);
    }
    EXPECT_EQ(ranges.Ranges(), 3u);
    for (uint64_t n : { 3, 4, 7, 8, 10 }) {
        EXPECT_FALSE(ranges.Contains(n)) << n;
    }
    ranges.Insert(4); // joins the range above
    ranges.Insert(3); // joins both neighbours
    EXPECT_EQ(ranges.Ranges(), 2u);
    ranges.Insert(8);
    ranges.Insert(7);
    EXPECT_EQ(ranges.Ranges(), 1u);
    for (uint64_t n = 1; n <= 9; ++n) {
        EXPECT_TRUE(ranges.Contains(n)) << n;
    }
    ranges.Insert(5); // already held
    EXPECT_EQ(ranges.Ranges(), 1u);
}

TEST(SeqNumRanges, CapForgetsTheLowestRanges)
{
    // Four separate numbers under a cap of three: the range holding 10, the lowest, is the one
    // dropped.
    SeqNumRanges ranges(3);
    for (uint64_t n : { 10, 20, 30, 40 }) {
        ranges.Insert(n);
    }
    EXPECT_EQ(ranges.Ranges(), 3u);
    EXPECT_FALSE(ranges.Contains(10));
    EXPECT_TRUE(ranges.Contains(20));
    EXPECT_TRUE(ranges.Contains(40));
}

TEST(SeqNumRanges, ExtremeNumbersAndClear)
{
    SeqNumRanges ranges;
    const uint64_t top = std::numeric_limits<uint64_t>::max();
    ranges.Insert(0);
    ranges.Insert(top);
    // top - 1 joins top, so 0 and that pair make two ranges, and 1 stays outside.
    ranges.Insert(top - 1);
    EXPECT_EQ(ranges.Ranges(), 2u);
    EXPECT_TRUE(ranges.Contains(0));
    EXPECT_TRUE(ranges.Contains(top - 1));
    EXPECT_FALSE(ranges.Contains(1));
    ranges.Clear();
    EXPECT_FALSE(ranges.Contains(0));
    EXPECT_EQ(ranges.Ranges(), 0u);
}

} // namespace
