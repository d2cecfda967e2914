#include "Fast/Messages/MessageBuilder.h"

namespace Fast {
namespace Messages {
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int64 value)
{
    addField(identity, FieldInt64::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uint64 value)
{
    addField(identity, FieldUInt64::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int32 value)
{
    addField(identity, FieldInt32::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uint32 value)
{
    addField(identity, FieldUInt32::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int16 value)
{
    addField(identity, FieldInt16::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uint16 value)
{
    addField(identity, FieldUInt16::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int8 value)
{
    addField(identity, FieldInt8::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uchar value)
{
    addField(identity, FieldUInt8::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const Decimal& value)
{
    addField(identity, FieldDecimal::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type type, const uchar* value, size_t length)
{
    switch (type) {
    case ValueType::UTF8:
        addField(identity, FieldUtf8::create(value, length));
        break;
    case ValueType::BYTEVECTOR:
        addField(identity, FieldByteVector::create(value, length));
        break;
    case ValueType::ASCII:
        addField(identity, FieldAscii::create(value, length));
        break;
    default:
        addField(identity, FieldString::create(value, length));
        break;
    }
}
} // namespace Messages
} // namespace Fast
