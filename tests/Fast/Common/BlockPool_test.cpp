/*
 * Tests the size-classed block pool and its allocator adapter. Callers release each block with the
 * same size they asked for. A released block should come back for a later request in the same size
 * class, and blocks may be released on a thread other than the one that took them. PoolAllocator
 * lets standard containers draw from the pool. Under AddressSanitizer the pool does not hand
 * blocks out again, so any check that compares addresses is skipped or left out.
 */
#include "Fast/Common/BlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {
using Fast::BlockPool;

#if defined(__SANITIZE_ADDRESS__)
// kPooling decides whether the address-reuse expectations apply.
constexpr bool kPooling = false;
#else
constexpr bool kPooling = true;
#endif

TEST(BlockPool, BlocksOfEverySizeHoldTheirWholeSize)
{
    std::vector<std::pair<void*, size_t>> blocks;
    // Stepping by 7 from 1 crosses many size-class boundaries and runs 64 bytes past
    // MAX_POOLED_SIZE, so sizes served from the pool and sizes beyond it are all filled from first
    // to last byte.
    for (size_t size = 1; size <= BlockPool::MAX_POOLED_SIZE + 64; size += 7) {
        void* block = BlockPool::allocate(size);
        std::memset(block, static_cast<int>(size & 0xFF), size);
        blocks.emplace_back(block, size);
    }
    for (const auto& [block, size] : blocks) {
        const auto* bytes = static_cast<const unsigned char*>(block);
        EXPECT_EQ(bytes[0], size & 0xFF);
        EXPECT_EQ(bytes[size - 1], size & 0xFF);
    }
    for (const auto& [block, size] : blocks) {
        BlockPool::deallocate(block, size);
    }
}

TEST(BlockPool, ReleasedBlockIsReusedForTheSameSizeClass)
{
    if (!kPooling) {
        GTEST_SKIP() << "pooling is off under AddressSanitizer";
    }
    void* first = BlockPool::allocate(120);
    BlockPool::deallocate(first, 120);
    void* second = BlockPool::allocate(128); // same 16-byte class
    EXPECT_EQ(first, second);
    BlockPool::deallocate(second, 128);
}

TEST(BlockPool, BlocksMayBeReleasedOnAnotherThreadAndThreadsEndCleanly)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 3000; ++i) {
        blocks.push_back(BlockPool::allocate(144));
    }
    void* reused = nullptr;
    std::thread releaser([&] {
        for (void* block : blocks) {
            BlockPool::deallocate(block, 144);
        }
        // This thread has just released 3000 blocks of this size, so with pooling on the next
        // request is served from one of them.
        reused = BlockPool::allocate(144);
        std::memset(reused, 0, 144);
        BlockPool::deallocate(reused, 144);
    });
    releaser.join();
    if (kPooling) {
        // the releasing thread kept (some of) the blocks and handed one out again
        EXPECT_NE(std::find(blocks.begin(), blocks.end(), reused), blocks.end());
    }
}

TEST(PoolAllocator, ServesStandardContainers)
{
    std::vector<int, Fast::PoolAllocator<int>> values;
    for (int i = 0; i < 1000; ++i) {
        values.push_back(i);
    }
    EXPECT_EQ(values[999], 999);
    // Allocators for different element types compare equal, so memory taken through one may be
    // released through the other.
    EXPECT_TRUE(Fast::PoolAllocator<int>() == Fast::PoolAllocator<double>());
}
} // namespace
