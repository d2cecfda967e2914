#include "Fast/Messages/Field.h"

#include "Fast/Common/Exceptions.h"
#include "Fast/Messages/Sequence.h"

namespace Fast {
namespace Messages {
namespace {
const uchar* bytesOf(const std::string& text)
{
    return reinterpret_cast<const uchar*>(text.data());
}
} // namespace

Field::~Field() = default;

bool Field::isDefined() const
{
    return valid_;
}

void Field::unsupported(const char* to) const
{
    throw UnsupportedConversion(ValueType::typeName(type_), to);
}

void Field::requirePresent() const
{
    if (!valid_) {
        throw FieldNotPresent("Field not present");
    }
}

uint32 Field::toUInt32() const
{
    unsupported("UInt32");
}
int32 Field::toInt32() const
{
    unsupported("Int32");
}
uint64 Field::toUInt64() const
{
    unsupported("UInt64");
}
int64 Field::toInt64() const
{
    unsupported("Int64");
}
Decimal Field::toDecimal() const
{
    unsupported("Decimal");
}
const StringBuffer& Field::toAscii() const
{
    unsupported("Ascii");
}
const StringBuffer& Field::toUtf8() const
{
    unsupported("UTF8");
}
const StringBuffer& Field::toByteVector() const
{
    unsupported("ByteVector");
}
bool Field::isString() const
{
    return false;
}
bool Field::isUnsignedInteger() const
{
    return false;
}
const GroupCPtr& Field::toGroup() const
{
    unsupported("Group");
}
const SequenceCPtr& Field::toSequence() const
{
    unsupported("Sequence");
}

const StringBuffer& Field::toString() const
{
    if (!valid_ || !isString()) {
        unsupported("String");
    }
    return string_;
}

uint64 Field::toUnsignedInteger() const
{
    if (!valid_ || !isUnsignedInteger()) {
        unsupported("Unsigned Integer");
    }
    return unsignedInteger_;
}

int64 Field::toSignedInteger() const
{
    const bool isSigned = type_ == ValueType::INT8 || type_ == ValueType::INT16 || type_ == ValueType::INT32
        || type_ == ValueType::INT64;
    if (!valid_ || !isSigned) {
        unsupported("Signed Integer");
    }
    return signedInteger_;
}

void Field::freeField() const
{
    delete this;
}

// Integers.
FieldInt8::FieldInt8(int8 value)
    : Field(ValueType::INT8, true)
{
    signedInteger_ = value;
}
FieldInt8::~FieldInt8() = default;
FieldCPtr FieldInt8::create(int8 value)
{
    return FieldCPtr(new FieldInt8(value));
}

FieldUInt8::FieldUInt8(uchar value)
    : Field(ValueType::UINT8, true)
{
    unsignedInteger_ = value;
}
FieldUInt8::~FieldUInt8() = default;
FieldCPtr FieldUInt8::create(uchar value)
{
    return FieldCPtr(new FieldUInt8(value));
}
bool FieldUInt8::isUnsignedInteger() const
{
    return true;
}

FieldInt16::FieldInt16(int16 value)
    : Field(ValueType::INT16, true)
{
    signedInteger_ = value;
}
FieldInt16::~FieldInt16() = default;
FieldCPtr FieldInt16::create(int16 value)
{
    return FieldCPtr(new FieldInt16(value));
}

FieldUInt16::FieldUInt16(uint16 value)
    : Field(ValueType::UINT16, true)
{
    unsignedInteger_ = value;
}
FieldUInt16::~FieldUInt16() = default;
FieldCPtr FieldUInt16::create(uint16 value)
{
    return FieldCPtr(new FieldUInt16(value));
}
bool FieldUInt16::isUnsignedInteger() const
{
    return true;
}

FieldInt32::FieldInt32(int32 value)
    : Field(ValueType::INT32, true)
{
    signedInteger_ = value;
}
FieldInt32::~FieldInt32() = default;
FieldCPtr FieldInt32::create(int32 value)
{
    return FieldCPtr(new FieldInt32(value));
}
int32 FieldInt32::toInt32() const
{
    requirePresent();
    return static_cast<int32>(signedInteger_);
}

FieldUInt32::FieldUInt32(uint32 value)
    : Field(ValueType::UINT32, true)
{
    unsignedInteger_ = value;
}
FieldUInt32::~FieldUInt32() = default;
FieldCPtr FieldUInt32::create(uint32 value)
{
    return FieldCPtr(new FieldUInt32(value));
}
uint32 FieldUInt32::toUInt32() const
{
    requirePresent();
    return static_cast<uint32>(unsignedInteger_);
}
bool FieldUInt32::isUnsignedInteger() const
{
    return true;
}

FieldInt64::FieldInt64(int64 value)
    : Field(ValueType::INT64, true)
{
    signedInteger_ = value;
}
FieldInt64::~FieldInt64() = default;
FieldCPtr FieldInt64::create(int64 value)
{
    return FieldCPtr(new FieldInt64(value));
}
int64 FieldInt64::toInt64() const
{
    requirePresent();
    return signedInteger_;
}

FieldUInt64::FieldUInt64(uint64 value)
    : Field(ValueType::UINT64, true)
{
    unsignedInteger_ = value;
}
FieldUInt64::~FieldUInt64() = default;
FieldCPtr FieldUInt64::create(uint64 value)
{
    return FieldCPtr(new FieldUInt64(value));
}
uint64 FieldUInt64::toUInt64() const
{
    requirePresent();
    return unsignedInteger_;
}
bool FieldUInt64::isUnsignedInteger() const
{
    return true;
}

// Decimal.
FieldDecimal::FieldDecimal(const Decimal& value)
    : Field(ValueType::DECIMAL, true)
{
    signedInteger_ = value.getMantissa();
    exponent_ = value.getExponent();
}
FieldDecimal::~FieldDecimal() = default;
FieldCPtr FieldDecimal::create(const Decimal& value)
{
    return FieldCPtr(new FieldDecimal(value));
}
Decimal FieldDecimal::toDecimal() const
{
    requirePresent();
    return Decimal(signedInteger_, exponent_, true);
}

// Strings.
FieldAscii::FieldAscii(const uchar* value, size_t length)
    : Field(ValueType::ASCII, true)
{
    string_.assign(value, length);
}
FieldAscii::FieldAscii()
    : Field(ValueType::ASCII, false)
{}
FieldAscii::~FieldAscii() = default;
FieldCPtr FieldAscii::create(const std::string& value)
{
    return FieldCPtr(new FieldAscii(bytesOf(value), value.size()));
}
FieldCPtr FieldAscii::create(const uchar* value, size_t length)
{
    return FieldCPtr(new FieldAscii(value, length));
}
FieldCPtr FieldAscii::createNull()
{
    return FieldCPtr(new FieldAscii());
}
const StringBuffer& FieldAscii::toAscii() const
{
    return toString();
}
bool FieldAscii::isString() const
{
    return true;
}

FieldUtf8::FieldUtf8(const uchar* value, size_t length)
    : Field(ValueType::UTF8, true)
{
    string_.assign(value, length);
}
FieldUtf8::FieldUtf8()
    : Field(ValueType::UTF8, false)
{}
FieldUtf8::~FieldUtf8() = default;
FieldCPtr FieldUtf8::create(const std::string& value)
{
    return FieldCPtr(new FieldUtf8(bytesOf(value), value.size()));
}
FieldCPtr FieldUtf8::create(const uchar* value, size_t length)
{
    return FieldCPtr(new FieldUtf8(value, length));
}
FieldCPtr FieldUtf8::createNull()
{
    return FieldCPtr(new FieldUtf8());
}
const StringBuffer& FieldUtf8::toUtf8() const
{
    return toString();
}
bool FieldUtf8::isString() const
{
    return true;
}

FieldByteVector::FieldByteVector(const uchar* value, size_t length)
    : Field(ValueType::BYTEVECTOR, true)
{
    string_.assign(value, length);
}
FieldByteVector::FieldByteVector()
    : Field(ValueType::BYTEVECTOR, false)
{}
FieldByteVector::~FieldByteVector() = default;
FieldCPtr FieldByteVector::create(const std::string& value)
{
    return FieldCPtr(new FieldByteVector(bytesOf(value), value.size()));
}
FieldCPtr FieldByteVector::create(const uchar* value, size_t length)
{
    return FieldCPtr(new FieldByteVector(value, length));
}
FieldCPtr FieldByteVector::createNull()
{
    return FieldCPtr(new FieldByteVector());
}
const StringBuffer& FieldByteVector::toByteVector() const
{
    requirePresent();
    return string_;
}
bool FieldByteVector::isString() const
{
    return true;
}

FieldString::FieldString(const uchar* value, size_t length)
    : Field(ValueType::ASCII, true)
{
    string_.assign(value, length);
}
FieldString::~FieldString() = default;
FieldCPtr FieldString::create(const uchar* value, size_t length)
{
    return FieldCPtr(new FieldString(value, length));
}
const StringBuffer& FieldString::toAscii() const
{
    return toString();
}
const StringBuffer& FieldString::toUtf8() const
{
    return toString();
}
const StringBuffer& FieldString::toByteVector() const
{
    return toString();
}
bool FieldString::isString() const
{
    return true;
}

// Group and sequence.
FieldGroup::FieldGroup(GroupCPtr group)
    : Field(ValueType::GROUP, true)
    , group_(std::move(group))
{}
FieldGroup::~FieldGroup() = default;
FieldCPtr FieldGroup::create(GroupCPtr group)
{
    return FieldCPtr(new FieldGroup(std::move(group)));
}
const GroupCPtr& FieldGroup::toGroup() const
{
    return group_;
}

FieldSequence::FieldSequence(SequenceCPtr sequence)
    : Field(ValueType::SEQUENCE, true)
    , sequence_(std::move(sequence))
{}
FieldSequence::~FieldSequence() = default;
FieldCPtr FieldSequence::create(SequenceCPtr sequence)
{
    return FieldCPtr(new FieldSequence(std::move(sequence)));
}
const SequenceCPtr& FieldSequence::toSequence() const
{
    return sequence_;
}
uint32 FieldSequence::toUInt32() const
{
    return sequence_ ? static_cast<uint32>(sequence_->size()) : 0;
}
} // namespace Messages
} // namespace Fast
