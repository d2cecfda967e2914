#pragma once
#include <utility>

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
    void deliver(const FieldIdentity& identity, FieldCPtr&& value)
    {
        if (fieldTarget_ != nullptr) {
            fieldTarget_->addField(identity, std::move(value));
        } else {
            addField(identity, value);
        }
    }

    FieldSet* fieldTarget_ = nullptr;
};
} // namespace Messages
} // namespace Fast
