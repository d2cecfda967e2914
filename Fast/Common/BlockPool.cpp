#include "Fast/Common/BlockPool.h"

#include <new>

namespace Fast {
namespace {
constexpr size_t GRANULE = 16;
constexpr size_t CLASS_COUNT = BlockPool::MAX_POOLED_SIZE / GRANULE;
// Blocks kept per size class; beyond that released blocks go back to the heap.
constexpr size_t MAX_KEPT = 1024;

struct FreeBlock {
  FreeBlock* next;
};

struct FreeList {
  FreeBlock* head;
  size_t count;
};

// Plain thread-local data, zero-initialised, so the hot path needs no initialisation check.
thread_local FreeList freeLists[CLASS_COUNT];
thread_local bool cleanupRegistered = false;
// Set once the thread's lists have been emptied at thread exit; blocks released after
// that go straight to the heap.
thread_local bool listsReleased = false;

struct ThreadCleanup {
  ~ThreadCleanup() {
    listsReleased = true;
    for (FreeList& list : freeLists) {
      while (list.head != nullptr) {
        FreeBlock* block = list.head;
        list.head = block->next;
        ::operator delete(block);
      }
      list.count = 0;
    }
  }
};

void registerCleanup() {
  thread_local ThreadCleanup cleanup;
  cleanupRegistered = true;
}

size_t classIndex(size_t size) { return (size + GRANULE - 1) / GRANULE - 1; }

// Under AddressSanitizer every block goes to the heap, so use after release is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool POOLING = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool POOLING = false;
#else
constexpr bool POOLING = true;
#endif
#else
constexpr bool POOLING = true;
#endif
}  // namespace

void* BlockPool::allocate(size_t size) {
  if (!POOLING || size == 0 || size > MAX_POOLED_SIZE) {
    return ::operator new(size);
  }
  const size_t index = classIndex(size);
  FreeList& list = freeLists[index];
  if (list.head != nullptr) {
    FreeBlock* block = list.head;
    list.head = block->next;
    --list.count;
    return block;
  }
  return ::operator new((index + 1) * GRANULE);
}

void BlockPool::deallocate(void* block, size_t size) noexcept {
  if (block == nullptr) {
    return;
  }
  if (!POOLING || size == 0 || size > MAX_POOLED_SIZE) {
    ::operator delete(block);
    return;
  }
  FreeList& list = freeLists[classIndex(size)];
  if (list.count < MAX_KEPT && !listsReleased) {
    if (!cleanupRegistered) {
      registerCleanup();
    }
    list.head = new (block) FreeBlock{list.head};
    ++list.count;
    return;
  }
  ::operator delete(block);
}
}  // namespace Fast
