#pragma once
#include <boost/intrusive_ptr.hpp>
#include <cstddef>
#include <vector>

#include "Fast/Common/BlockPool.h"
#include "Fast/Messages/FieldIdentity.h"
#include "Fast/Messages/FieldSet.h"

namespace Fast {
namespace Messages {
// The value of a sequence field: its length identity and its entries in decoding order.
class Sequence
{
public:
    typedef std::vector<FieldSetCPtr, PoolAllocator<FieldSetCPtr>> Entries;
    typedef Entries::const_iterator const_iterator;

    // Most entries reserved up front; the announced length comes from the wire and is
    // trusted only as far as entries actually arrive.
    static constexpr size_t MAX_RESERVED_ENTRIES = 1024;

    Sequence(const FieldIdentity& lengthIdentity, size_t expectedLength);
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    // Sequences come and go with the messages that hold them, on one thread.
    static void* operator new(size_t size) { return BlockPool::allocate(size); }
    static void operator delete(void* block, size_t size) noexcept { BlockPool::deallocate(block, size); }

    const FieldIdentity& getLengthIdentity() const { return *lengthIdentity_; }
    void addEntry(FieldSetCPtr entry) { entries_.push_back(std::move(entry)); }
    size_t size() const { return entries_.size(); }
    const FieldSetCPtr& operator[](size_t index) const { return entries_[index]; }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

private:
    friend void intrusive_ptr_add_ref(const Sequence* sequence);
    friend void intrusive_ptr_release(const Sequence* sequence);

    const FieldIdentity* lengthIdentity_;
    Entries entries_;
    mutable int64 refcount_ = 0;
};

inline void intrusive_ptr_add_ref(const Sequence* sequence)
{
    ++sequence->refcount_;
}

inline void intrusive_ptr_release(const Sequence* sequence)
{
    if (--sequence->refcount_ == 0) {
        delete sequence;
    }
}

typedef boost::intrusive_ptr<const Sequence> SequenceCPtr;
typedef boost::intrusive_ptr<Sequence> SequencePtr;
} // namespace Messages
} // namespace Fast
