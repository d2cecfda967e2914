/*
 * Holds the out-of-line paths of the per-thread block pool. These register a thread's exit
 * clean-up on its first pooled release and free its kept blocks when the thread ends.
 */
#include "Fast/Common/BlockPool.h"

#include <new>

namespace Fast {
struct BlockPoolThreadCleanup
{
    ~BlockPoolThreadCleanup() { BlockPool::releaseThreadLists(); }
};

void BlockPool::releaseThreadLists() noexcept
{
    // Marking the thread released and zeroing room sends every later release on this thread to the
    // heap.
    threadState_ = RELEASED;
    for (FreeList& list : freeLists_) {
        while (list.head != nullptr) {
            FreeBlock* block = list.head;
            list.head = block->next;
            ::operator delete(block);
        }
        list.room = 0;
    }
}

void* BlockPool::allocateFromHeap(size_t size)
{
    if (!POOLING || size == 0 || size > MAX_POOLED_SIZE) {
        return ::operator new(size);
    }
    // Whole size classes, so the block can serve any size of its class when it comes back.
    return ::operator new((classIndex(size) + 1) * GRANULE);
}

void BlockPool::deallocateSlow(void* block, size_t size) noexcept
{
    if (block == nullptr) {
        return;
    }
    // This is the first pooled release on this thread. Registering the clean-up and granting room
    // lets the retried deallocate keep the block.
    if (POOLING && threadState_ == UNREGISTERED && size != 0 && size <= MAX_POOLED_SIZE) {
        thread_local BlockPoolThreadCleanup cleanup;
        threadState_ = KEEPING;
        for (FreeList& list : freeLists_) {
            list.room = MAX_KEPT;
        }
        deallocate(block, size);
        return;
    }
    ::operator delete(block);
}
} // namespace Fast
