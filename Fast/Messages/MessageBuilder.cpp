/*
 * Maps each decoded value to the field kind matching its C++ type and passes it to addNew, which
 * builds it in place in the target set when it can and otherwise through the kind's factory.
 */
#include "Fast/Messages/MessageBuilder.h"

namespace Fast {
namespace Messages {
// The value type is ignored for numbers: the kind follows the overload, so an int64 becomes a
// FieldInt64 whatever the type says.
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int64 value)
{
    addNew<FieldInt64>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uint64 value)
{
    addNew<FieldUInt64>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int32 value)
{
    addNew<FieldInt32>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uint32 value)
{
    addNew<FieldUInt32>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int16 value)
{
    addNew<FieldInt16>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uint16 value)
{
    addNew<FieldUInt16>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const int8 value)
{
    addNew<FieldInt8>(identity, value);
}
// uchar is the unsigned 8-bit overload and gives a FieldUInt8.
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const uchar value)
{
    addNew<FieldUInt8>(identity, value);
}
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type, const Decimal& value)
{
    addNew<FieldDecimal>(identity, value);
}
// Byte values go through addNewBytes, so only values of at most 16 bytes are built in place; a
// 17-byte value takes the factory path.
void MessageBuilder::addValue(const FieldIdentity& identity, ValueType::Type type, const uchar* value, size_t length)
{
    // ASCII, the common kind, first.
    if (type == ValueType::ASCII) {
        addNewBytes<FieldAscii>(identity, value, length);
        return;
    }
    switch (type) {
    case ValueType::UTF8:
        addNewBytes<FieldUtf8>(identity, value, length);
        break;
    case ValueType::BYTEVECTOR:
        addNewBytes<FieldByteVector>(identity, value, length);
        break;
    default:
        addNewBytes<FieldString>(identity, value, length);
        break;
    }
}
} // namespace Messages
} // namespace Fast
