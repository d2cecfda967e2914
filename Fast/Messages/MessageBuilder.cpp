#include "Fast/Messages/MessageBuilder.h"

namespace Fast {
namespace Messages {
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int64 value)
{
    deliver(identity, FieldInt64::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uint64 value)
{
    deliver(identity, FieldUInt64::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int32 value)
{
    deliver(identity, FieldInt32::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uint32 value)
{
    deliver(identity, FieldUInt32::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int16 value)
{
    deliver(identity, FieldInt16::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uint16 value)
{
    deliver(identity, FieldUInt16::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int8 value)
{
    deliver(identity, FieldInt8::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uchar value)
{
    deliver(identity, FieldUInt8::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const Decimal& value)
{
    deliver(identity, FieldDecimal::create(value));
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type type, const uchar* value, size_t length)
{
    switch (type) {
    case ValueType::UTF8:
        deliver(identity, FieldUtf8::create(value, length));
        break;
    case ValueType::BYTEVECTOR:
        deliver(identity, FieldByteVector::create(value, length));
        break;
    case ValueType::ASCII:
        deliver(identity, FieldAscii::create(value, length));
        break;
    default:
        deliver(identity, FieldString::create(value, length));
        break;
    }
}
} // namespace Messages
} // namespace Fast
