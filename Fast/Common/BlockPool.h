#pragma once
#include <cstddef>
#include <new>

namespace Fast {
// Per-thread free lists of small blocks: a decoded message is a burst of small
// allocations that are all released together right after it is consumed, so the
// blocks are kept for the next message instead of going back to the heap. A block may
// be released on another thread than the one that took it.
class BlockPool {
 public:
  // Blocks up to this size are pooled; larger ones go straight to the heap.
  static constexpr size_t MAX_POOLED_SIZE = 512;

  static void* allocate(size_t size);
  // size must be the size given to allocate.
  static void deallocate(void* block, size_t size) noexcept;
};

// Standard allocator over the block pool (for shared pointers and containers of the model).
template <typename T>
class PoolAllocator {
 public:
  typedef T value_type;

  PoolAllocator() noexcept = default;
  template <typename U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}

  T* allocate(size_t count) { return static_cast<T*>(BlockPool::allocate(count * sizeof(T))); }
  void deallocate(T* block, size_t count) noexcept { BlockPool::deallocate(block, count * sizeof(T)); }

  template <typename U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const PoolAllocator<U>&) const noexcept {
    return false;
  }
};
}  // namespace Fast
