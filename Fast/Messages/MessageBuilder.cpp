#include "Fast/Messages/MessageBuilder.h"

namespace Fast {
namespace Messages {
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int64 value)
{
    if (deliverAtOnce<FieldInt64>(identity, value)) {
        return;
    }
    deliverLater<FieldInt64>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uint64 value)
{
    if (deliverAtOnce<FieldUInt64>(identity, value)) {
        return;
    }
    deliverLater<FieldUInt64>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int32 value)
{
    if (deliverAtOnce<FieldInt32>(identity, value)) {
        return;
    }
    deliverLater<FieldInt32>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uint32 value)
{
    if (deliverAtOnce<FieldUInt32>(identity, value)) {
        return;
    }
    deliverLater<FieldUInt32>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int16 value)
{
    if (deliverAtOnce<FieldInt16>(identity, value)) {
        return;
    }
    deliverLater<FieldInt16>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uint16 value)
{
    if (deliverAtOnce<FieldUInt16>(identity, value)) {
        return;
    }
    deliverLater<FieldUInt16>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int8 value)
{
    if (deliverAtOnce<FieldInt8>(identity, value)) {
        return;
    }
    deliverLater<FieldInt8>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uchar value)
{
    if (deliverAtOnce<FieldUInt8>(identity, value)) {
        return;
    }
    deliverLater<FieldUInt8>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const Decimal& value)
{
    if (deliverAtOnce<FieldDecimal>(identity, value)) {
        return;
    }
    deliverLater<FieldDecimal>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type type, const uchar* value, size_t length)
{
    // Values of up to 16 bytes, nearly all, are copied without a call: those go at once.
    const bool shortValue = length <= 16;
    // ASCII, the common kind, first.
    if (type == ValueType::ASCII) {
        if (shortValue && deliverAtOnce<FieldAscii>(identity, value, length)) {
            return;
        }
        deliverLater<FieldAscii>(identity, value, length);
        return;
    }
    switch (type) {
    case ValueType::UTF8:
        if (shortValue && deliverAtOnce<FieldUtf8>(identity, value, length)) {
            return;
        }
        deliverLater<FieldUtf8>(identity, value, length);
        break;
    case ValueType::BYTEVECTOR:
        if (shortValue && deliverAtOnce<FieldByteVector>(identity, value, length)) {
            return;
        }
        deliverLater<FieldByteVector>(identity, value, length);
        break;
    default:
        if (shortValue && deliverAtOnce<FieldString>(identity, value, length)) {
            return;
        }
        deliverLater<FieldString>(identity, value, length);
        break;
    }
}
} // namespace Messages
} // namespace Fast
