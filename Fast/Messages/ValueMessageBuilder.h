#pragma once
#include <cstddef>
#include <string>

#include "Fast/Common/Decimal.h"
#include "Fast/Common/Logger.h"
#include "Fast/Common/Types.h"
#include "Fast/Common/ValueType.h"
#include "Fast/Messages/FieldIdentity.h"

namespace Fast {
namespace Messages {
// What the decoder talks to while it decodes: every value, and every start and end of a
// message, group, sequence and sequence entry.
class ValueMessageBuilder : public Common::Logger
{
public:
    ~ValueMessageBuilder() override = default;

    virtual const std::string& getApplicationType() const = 0;
    virtual const std::string& getApplicationTypeNs() const = 0;

    virtual void addValue(const FieldIdentity& identity, ValueType::Type type, const int64 value) = 0;
    virtual void addValue(const FieldIdentity& identity, ValueType::Type type, const uint64 value) = 0;
    virtual void addValue(const FieldIdentity& identity, ValueType::Type type, const int32 value) = 0;
    virtual void addValue(const FieldIdentity& identity, ValueType::Type type, const uint32 value) = 0;
    virtual void addValue(const FieldIdentity& identity, ValueType::Type type, const int16 value) = 0;
    virtual void addValue(const FieldIdentity& identity, ValueType::Type type, const uint16 value) = 0;
    virtual void addValue(const FieldIdentity& identity, ValueType::Type type, const int8 value) = 0;
    virtual void addValue(const FieldIdentity& identity, ValueType::Type type, const uchar value) = 0;
    virtual void addValue(const FieldIdentity& identity, ValueType::Type type, const Decimal& value) = 0;
    virtual void addValue(const FieldIdentity& identity, ValueType::Type type, const uchar* value, size_t length) = 0;

    // Returns the builder for the message's fields.
    virtual ValueMessageBuilder& startMessage(
        const std::string& applicationType, const std::string& applicationTypeNamespace, size_t size)
        = 0;
    virtual bool endMessage(template_id_t templateId, ValueMessageBuilder& messageBuilder) = 0;
    virtual bool ignoreMessage(ValueMessageBuilder& messageBuilder) = 0;

    // Returns the builder of the sequence, on which its entries start and end.
    virtual ValueMessageBuilder& startSequence(const FieldIdentity& identity, const std::string& applicationType,
        const std::string& applicationTypeNamespace, size_t fieldCount, const FieldIdentity& lengthIdentity,
        size_t length)
        = 0;
    virtual void endSequence(const FieldIdentity& identity, ValueMessageBuilder& sequenceBuilder) = 0;
    // Returns the builder for the entry's fields.
    virtual ValueMessageBuilder& startSequenceEntry(
        const std::string& applicationType, const std::string& applicationTypeNamespace, size_t size)
        = 0;
    virtual void endSequenceEntry(ValueMessageBuilder& entryBuilder) = 0;

    // Returns the builder for the group's fields.
    virtual ValueMessageBuilder& startGroup(const FieldIdentity& identity, const std::string& applicationType,
        const std::string& applicationTypeNamespace, size_t size)
        = 0;
    virtual void endGroup(const FieldIdentity& identity, ValueMessageBuilder& groupBuilder) = 0;
};
} // namespace Messages
} // namespace Fast
