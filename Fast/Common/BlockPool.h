#pragma once
#include <cstddef>
#include <new>

namespace Fast {
// Per-thread free lists of small blocks: a decoded message is a burst of small
// allocations that are all released together right after it is consumed, so the
// blocks are kept for the next message instead of going back to the heap. A block may
// be released on another thread than the one that took it.
class BlockPool
{
public:
    // Blocks up to this size are pooled; larger ones go straight to the heap.
    static constexpr size_t MAX_POOLED_SIZE = 512;

    // The common cases (a kept block to hand out, room to keep a released one) are inline:
    // every field value of every decoded message takes and returns one block.
    static void* allocate(size_t size)
    {
        void* block = tryAllocate(size);
        return block != nullptr ? block : allocateFromHeap(size);
    }
    // A kept block of the size, or null when there is none to hand out at once: for callers
    // with a fast path that must not call out.
    static void* tryAllocate(size_t size)
    {
        if (POOLING && size - 1 < MAX_POOLED_SIZE) {
            FreeList& list = freeLists_[classIndex(size)];
            if (list.head != nullptr) {
                FreeBlock* block = list.head;
                list.head = block->next;
                ++list.room;
                return block;
            }
        }
        return nullptr;
    }
    // size must be the size given to allocate.
    static void deallocate(void* block, size_t size) noexcept
    {
        if (POOLING && size - 1 < MAX_POOLED_SIZE) {
            // A thread that does not keep blocks has no room in any list.
            FreeList& list = freeLists_[classIndex(size)];
            if (list.room != 0 && block != nullptr) {
                list.head = new (block) FreeBlock { list.head };
                --list.room;
                return;
            }
        }
        deallocateSlow(block, size);
    }

private:
    static constexpr size_t GRANULE = 16;
    static constexpr size_t CLASS_COUNT = MAX_POOLED_SIZE / GRANULE;
    // Blocks kept per size class; beyond that released blocks go back to the heap.
    static constexpr size_t MAX_KEPT = 1024;
    // Under AddressSanitizer every block goes to the heap, so use after release is still caught.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool POOLING = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool POOLING = false;
#else
    static constexpr bool POOLING = true;
#endif
#else
    static constexpr bool POOLING = true;
#endif
    // A thread keeps blocks once its clean-up at thread exit is registered, and no longer
    // after that clean-up has run.
    enum ThreadState : unsigned char { UNREGISTERED = 0, KEEPING = 1, RELEASED = 2 };

    struct FreeBlock
    {
        FreeBlock* next;
    };
    struct FreeList
    {
        FreeBlock* head;
        // Blocks the list may still keep: MAX_KEPT less those it holds while the thread
        // keeps blocks, 0 otherwise.
        size_t room;
    };

    static size_t classIndex(size_t size)
    {
        return (size + GRANULE - 1) / GRANULE - 1;
    }
    static void* allocateFromHeap(size_t size);
    static void deallocateSlow(void* block, size_t size) noexcept;
    static void releaseThreadLists() noexcept;

    // Plain thread-local data, constant-initialised, so the inline paths need no
    // initialisation check.
    static inline thread_local FreeList freeLists_[CLASS_COUNT] = {};
    static inline thread_local ThreadState threadState_ = UNREGISTERED;

    friend struct BlockPoolThreadCleanup;
};

// Standard allocator over the block pool (for shared pointers and containers of the model).
template <typename T>
class PoolAllocator
{
public:
    typedef T value_type;

    PoolAllocator() noexcept = default;
    template <typename U>
    PoolAllocator(const PoolAllocator<U>&) noexcept
    {}

    T* allocate(size_t count) { return static_cast<T*>(BlockPool::allocate(count * sizeof(T))); }
    void deallocate(T* block, size_t count) noexcept { BlockPool::deallocate(block, count * sizeof(T)); }

    template <typename U>
    bool operator==(const PoolAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const PoolAllocator<U>&) const noexcept
    {
        return false;
    }
};
} // namespace Fast
