#pragma once
#include <utility>

#include "Fast/Common/BlockPool.h"
#include "Fast/Messages/Field.h"
#include "Fast/Messages/FieldSet.h"
#include "Fast/Messages/ValueMessageBuilder.h"

namespace Fast {
namespace Messages {
// Turns each delivered value into a field value object and hands it to addField.
class MessageBuilder : public ValueMessageBuilder
{
public:
    ~MessageBuilder() override = default;

    void addValue(const FieldIdentity& identity, ValueType::Type type, const int64 value) override;
    void addValue(const FieldIdentity& identity, ValueType::Type type, const uint64 value) override;
    void addValue(const FieldIdentity& identity, ValueType::Type type, const int32 value) override;
    void addValue(const FieldIdentity& identity, ValueType::Type type, const uint32 value) override;
    void addValue(const FieldIdentity& identity, ValueType::Type type, const int16 value) override;
    void addValue(const FieldIdentity& identity, ValueType::Type type, const uint16 value) override;
    void addValue(const FieldIdentity& identity, ValueType::Type type, const int8 value) override;
    void addValue(const FieldIdentity& identity, ValueType::Type type, const uchar value) override;
    void addValue(const FieldIdentity& identity, ValueType::Type type, const Decimal& value) override;
    // The stored kind follows the type: UTF8, BYTEVECTOR, ASCII, else a FieldString.
    void addValue(const FieldIdentity& identity, ValueType::Type type, const uchar* value, size_t length) override;

    virtual void addField(const FieldIdentity& identity, const FieldCPtr& value) = 0;

protected:
    // A builder whose addField only appends to one field set names that set here while it
    // has one, and the values go there directly: one virtual call per value instead of two,
    // and the new value's handle is handed over instead of shared.
    void setFieldTarget(FieldSet* target) { fieldTarget_ = target; }

private:
    // A new value of the kind: made in place when it can be, else by its factory.
    template <class Kind, typename... Args>
    [[gnu::always_inline]] void addNew(const FieldIdentity& identity, const Args&... args)
    {
        if (!deliverAtOnce<Kind>(identity, args...)) {
            deliverLater<Kind>(identity, args...);
        }
    }
    // The same for bytes: values of up to 16 bytes, nearly all, are copied without a call, so
    // only those are made in place.
    template <class Kind>
    [[gnu::always_inline]] void addNewBytes(const FieldIdentity& identity, const uchar* value, size_t length)
    {
        if (length > 16 || !deliverAtOnce<Kind>(identity, value, length)) {
            deliverLater<Kind>(identity, value, length);
        }
    }
    // The common case without any call: a target set with a free slot and a kept block of
    // the pool, in which the value is made. False when any of them is missing.
    template <class Kind, typename... Args>
    [[gnu::always_inline]] bool deliverAtOnce(const FieldIdentity& identity, Args... args)
    {
        FieldSet* target = fieldTarget_;
        if (target == nullptr || !target->hasRoom()) {
            return false;
        }
        void* block = BlockPool::tryAllocate(sizeof(Kind));
        if (block == nullptr) {
            return false;
        }
        target->appendNew(identity, ::new (block) Kind(args...));
        return true;
    }
    // The rest: the value made by its factory, for the target set or addField.
    template <class Kind, typename... Args>
    [[gnu::noinline]] void deliverLater(const FieldIdentity& identity, Args... args)
    {
        deliver(identity, [&] { return Kind::create(args...); });
    }
    // Hands the value that make() creates to the target set, else to addField.
    template <typename Make>
    void deliver(const FieldIdentity& identity, Make make)
    {
        if (fieldTarget_ != nullptr) {
            fieldTarget_->addNewField(identity, make);
        } else {
            deliverToAddField(identity, make());
        }
    }
    [[gnu::noinline]] void deliverToAddField(const FieldIdentity& identity, const FieldCPtr& value)
    {
        addField(identity, value);
    }

    FieldSet* fieldTarget_ = nullptr;
};
} // namespace Messages
} // namespace Fast
