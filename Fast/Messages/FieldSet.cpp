/*
 * Manages the storage of a field set's entries. The slots lie either in a pool block of their own
 * or, for sets from create, behind the set in the set's own block. blockSize_ and slotsApart_
 * record which case holds, and the destructor, destroy and grow consult them to free the right
 * blocks. Lookups scan entries in order and return the first match.
 */
#include "Fast/Messages/FieldSet.h"

#include <new>
#include <utility>

#include "Fast/Common/BlockPool.h"

namespace Fast {
namespace Messages {
FieldSet::FieldSet(size_t expectedNumberOfFields)
{
    if (expectedNumberOfFields != 0) {
        // This is raw memory: entries are constructed in it only as fields are added.
        fields_ = static_cast<MessageField*>(BlockPool::allocate(expectedNumberOfFields * sizeof(MessageField)));
        capacity_ = expectedNumberOfFields;
    }
}

FieldSet::~FieldSet()
{
    MessageField* const first = fields_;
    // Destroys only the used entries, in reverse order of adding.
    for (MessageField* entry = first + used_; entry != first;) {
        (--entry)->~MessageField();
    }
    // Slots inside the set's own block are freed together with the set, by destroy.
    if (slotsApart_) {
        BlockPool::deallocate(fields_, capacity_ * sizeof(MessageField));
    }
}

void FieldSet::destroy() const
{
    // Read before the destructor runs, because the member is gone afterwards.
    const size_t block = blockSize_;
    // A value of 0 means the set was made with new, so delete goes through the class operator
    // delete.
    if (block == 0) {
        delete this;
        return;
    }
    void* memory = const_cast<FieldSet*>(this);
    this->~FieldSet();
    BlockPool::deallocate(memory, block);
}

void FieldSet::grow(size_t capacity)
{
    // With 4 entries used at capacity 4, slot asks for (4*3+3)/2 = 7.
    auto* grown = static_cast<MessageField*>(BlockPool::allocate(capacity * sizeof(MessageField)));
    for (size_t i = 0; i < used_; ++i) {
        new (grown + i) MessageField(std::move(fields_[i]));
    }
    for (size_t i = used_; i > 0; --i) {
        fields_[i - 1].~MessageField();
    }
    if (slotsApart_) {
        BlockPool::deallocate(fields_, capacity_ * sizeof(MessageField));
    }
    // the first slots of a set made by create stay unused in its block
    slotsApart_ = true;
    fields_ = grown;
    capacity_ = capacity;
}

bool FieldSet::getField(const FieldIdentity& identity, FieldCPtr& value) const
{
    for (const MessageField& entry : *this) {
        if (entry.getIdentity().matches(identity)) {
            value = entry.getField();
            // A matching but null entry still stores its value and answers false.
            return value->isDefined();
        }
    }
    return false;
}

bool FieldSet::getUnsignedInteger(const FieldIdentity& identity, ValueType::Type /*type*/, uint64& value) const
{
    FieldCPtr field;
    if (!getField(identity, field)) {
        return false;
    }
    // The type argument is ignored. A found field of a kind other than an unsigned integer throws
    // UnsupportedConversion.
    value = field->toUnsignedInteger();
    return true;
}

bool FieldSet::getString(const FieldIdentity& identity, ValueType::Type /*type*/, const StringBuffer*& value) const
{
    FieldCPtr field;
    if (!getField(identity, field)) {
        return false;
    }
    // The pointer stays valid after the local handle goes, because the set's entry keeps the field
    // alive.
    value = &field->toString();
    return true;
}
} // namespace Messages
} // namespace Fast
