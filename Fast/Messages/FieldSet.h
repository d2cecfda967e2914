#pragma once
#include <boost/intrusive_ptr.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "Fast/Common/BlockPool.h"
#include "Fast/Messages/Field.h"
#include "Fast/Messages/FieldIdentity.h"
#include "Fast/Messages/MessageAccessor.h"
#include "Fast/Messages/MessageField.h"

namespace Fast {
namespace Messages {
// Ordered list of named field values with an application type: a message body, a
// group or one sequence entry.
class FieldSet : public MessageAccessor
{
public:
    typedef const MessageField* const_iterator;

    explicit FieldSet(size_t expectedNumberOfFields);
    ~FieldSet() override;
    FieldSet(const FieldSet&) = delete;
    FieldSet& operator=(const FieldSet&) = delete;

    // Field sets come and go with the messages that hold them, on one thread.
    static void* operator new(size_t size) { return BlockPool::allocate(size); }
    static void operator delete(void* block, size_t size) noexcept { BlockPool::deallocate(block, size); }

    // A new field set (or message, for Set = Message) with its expected slots in the same
    // block of the pool, as the builders make them: one allocation instead of two.
    template <class Set = FieldSet>
    static boost::intrusive_ptr<Set> create(size_t expectedNumberOfFields)
    {
        const size_t slots = expectedNumberOfFields * sizeof(MessageField);
        if (sizeof(Set) + slots > BlockPool::MAX_POOLED_SIZE) {
            return boost::intrusive_ptr<Set>(new Set(expectedNumberOfFields));
        }
        const size_t block = sizeof(Set) + slots;
        void* memory = BlockPool::allocate(block);
        auto* set = ::new (memory) Set(
            expectedNumberOfFields, reinterpret_cast<MessageField*>(static_cast<char*>(memory) + sizeof(Set)), block);
        return boost::intrusive_ptr<Set>(set);
    }

    // Appends an entry; the identity must outlive the field set.
    void addField(const FieldIdentity& identity, const FieldCPtr& value)
    {
        new (slot()) MessageField(identity, value);
        ++used_;
    }
    // The same, taking over the caller's handle instead of sharing it.
    void addField(const FieldIdentity& identity, FieldCPtr&& value)
    {
        new (slot()) MessageField(identity, std::move(value));
        ++used_;
    }
    // Whether a slot is free without growing.
    bool hasRoom() const { return used_ < capacity_; }
    // Appends a new value whose only reference the set takes over; there must be room.
    void appendNew(const FieldIdentity& identity, const Field* value)
    {
        new (fields_ + used_) MessageField(identity, FieldCPtr(value, false));
        ++used_;
    }
    // The same with the value that make() creates, once its slot is there.
    template <typename Make>
    void addNewField(const FieldIdentity& identity, Make make)
    {
        MessageField* target = slot();
        new (target) MessageField(identity, make());
        ++used_;
    }

    size_t size() const { return used_; }
    // Slots allocated for entries.
    size_t capacity() const { return capacity_; }
    const_iterator begin() const { return fields_; }
    const_iterator end() const { return fields_ + used_; }

    // First entry matching identity: stores its value and answers whether it is defined.
    bool getField(const FieldIdentity& identity, FieldCPtr& value) const;
    bool getUnsignedInteger(const FieldIdentity& identity, ValueType::Type type, uint64& value) const override;
    bool getString(const FieldIdentity& identity, ValueType::Type type, const StringBuffer*& value) const override;

    const std::string& getApplicationType() const override { return *applicationTypeText_; }
    const std::string& getApplicationTypeNs() const override { return *applicationTypeNsText_; }
    void setApplicationType(const std::string& type, const std::string& typeNs)
    {
        ownType_ = std::make_unique<OwnType>(OwnType { type, typeNs });
        applicationTypeText_ = &ownType_->type;
        applicationTypeNsText_ = &ownType_->typeNs;
    }
    // The same without copying: both texts must outlive the field set.
    void referApplicationType(const std::string& type, const std::string& typeNs)
    {
        applicationTypeText_ = &type;
        applicationTypeNsText_ = &typeNs;
    }

protected:
    // For create: the slots lie behind the set in its block of blockSize bytes.
    FieldSet(size_t expectedNumberOfFields, MessageField* slots, size_t blockSize)
        : fields_(slots)
        , capacity_(expectedNumberOfFields)
        , blockSize_(blockSize)
        , slotsApart_(false)
    {}

    // The empty text that a set without an application type names.
    static inline const std::string noType_ {};

    // An application type the set holds itself, as few do: the others refer to their
    // template's.
    struct OwnType
    {
        std::string type;
        std::string typeNs;
    };
    std::unique_ptr<OwnType> ownType_;
    const std::string* applicationTypeText_ = &noType_;
    const std::string* applicationTypeNsText_ = &noType_;

private:
    friend void intrusive_ptr_add_ref(const FieldSet* set);
    friend void intrusive_ptr_release(const FieldSet* set);

    MessageField* slot()
    {
        if (used_ >= capacity_) {
            const size_t wanted = (used_ * 3 + 3) / 2;
            if (capacity_ < wanted) {
                grow(wanted);
            }
        }
        return fields_ + used_;
    }
    void grow(size_t capacity);
    // Ends a set's life once its last handle is gone.
    void destroy() const;

    MessageField* fields_ = nullptr;
    size_t capacity_ = 0;
    size_t used_ = 0;
    mutable int64 refcount_ = 0;
    // Set by create: the size of the block that holds the set and its first slots; 0 when
    // the set was made with new.
    size_t blockSize_ = 0;
    // The slots have a block of their own (always, unless made by create and not grown).
    bool slotsApart_ = true;
};

inline void intrusive_ptr_add_ref(const FieldSet* set)
{
    ++set->refcount_;
}

inline void intrusive_ptr_release(const FieldSet* set)
{
    if (--set->refcount_ == 0) {
        set->destroy();
    }
}

typedef boost::intrusive_ptr<const FieldSet> FieldSetCPtr;
typedef boost::intrusive_ptr<const FieldSet> GroupCPtr;
typedef boost::intrusive_ptr<FieldSet> FieldSetPtr;
} // namespace Messages
} // namespace Fast
