/*
 * Holds the out-of-line behaviour of the field value kinds declared with Field. Each conversion on
 * the base throws UnsupportedConversion, and each kind overrides only the reads its type supports,
 * checking presence first through requirePresent where it does. The factories wrap a new object in
 * a handle built with false, because the reference count already starts at 1. That single handle
 * is the owner. Group and sequence values hold a handle to a shared set or sequence instead of
 * bytes or an integer.
 */
#include "Fast/Messages/Field.h"

#include "Fast/Common/Exceptions.h"
#include "Fast/Messages/Sequence.h"

namespace Fast {
namespace Messages {
namespace {
// Views the string's characters as unsigned bytes without copying, so the pointer must only be
// used while text lives, which is during the factory call that passes it on.
const uchar* bytesOf(const std::string& text)
{
    return reinterpret_cast<const uchar*>(text.data());
}
} // namespace

Field::~Field() = default;
BytesField::~BytesField() = default;

// The last release frees these kinds as plain blocks of the size of Field.
static_assert(sizeof(FieldInt8) == sizeof(Field) && sizeof(FieldUInt8) == sizeof(Field)
    && sizeof(FieldInt16) == sizeof(Field) && sizeof(FieldUInt16) == sizeof(Field)
    && sizeof(FieldInt32) == sizeof(Field) && sizeof(FieldUInt32) == sizeof(Field)
    && sizeof(FieldInt64) == sizeof(Field) && sizeof(FieldUInt64) == sizeof(Field)
    && sizeof(FieldDecimal) == sizeof(Field));
// And these as blocks of the size of BytesField while their bytes are held inline.
static_assert(sizeof(FieldAscii) == sizeof(BytesField) && sizeof(FieldUtf8) == sizeof(BytesField)
    && sizeof(FieldByteVector) == sizeof(BytesField) && sizeof(FieldString) == sizeof(BytesField));

// valid_ is false for the null states that the string kinds' default constructors build, and true
// for every other constructor shown.
bool Field::isDefined() const
{
    return valid_;
}

// Names both the field's own type and the requested one. Being noreturn is what lets the default
// conversions below end without a return statement.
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

// A kind overrides only the read of its own width, so a FieldUInt8 read with toUInt32 lands here
// and throws instead of widening. toUnsignedInteger is the width-independent read.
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
// Overridden to true by each string kind, as isUnsignedInteger is by each unsigned kind.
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

// Runs the virtual destructor, then Field's sized operator delete, which receives the size of the
// dynamic type and returns the block to BlockPool.
void Field::freeField() const
{
    delete this;
}

// Integers.
FieldInt8::~FieldInt8() = default;

FieldUInt8::~FieldUInt8() = default;
bool FieldUInt8::isUnsignedInteger() const
{
    return true;
}

FieldInt16::~FieldInt16() = default;

FieldUInt16::~FieldUInt16() = default;
bool FieldUInt16::isUnsignedInteger() const
{
    return true;
}

FieldInt32::~FieldInt32() = default;
int32 FieldInt32::toInt32() const
{
    requirePresent();
    // The constructor stored an int32, so the narrowing gives it back unchanged.
    return static_cast<int32>(signedInteger_);
}

FieldUInt32::~FieldUInt32() = default;
uint32 FieldUInt32::toUInt32() const
{
    requirePresent();
    // The constructor stored a uint32, so the narrowing gives it back unchanged.
    return static_cast<uint32>(unsignedInteger_);
}
bool FieldUInt32::isUnsignedInteger() const
{
    return true;
}

FieldInt64::~FieldInt64() = default;
int64 FieldInt64::toInt64() const
{
    requirePresent();
    return signedInteger_;
}

FieldUInt64::~FieldUInt64() = default;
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
FieldDecimal::~FieldDecimal() = default;
Decimal FieldDecimal::toDecimal() const
{
    requirePresent();
    // Rebuilds the value from the mantissa kept in signedInteger_ and the exponent kept in
    // exponent_.
    return Decimal(signedInteger_, exponent_, true);
}

// Strings.
FieldAscii::FieldAscii()
    : BytesField(ValueType::ASCII, false)
{}
FieldAscii::~FieldAscii() = default;
FieldCPtr FieldAscii::create(const std::string& value)
{
    // false adds no reference: the count set to 1 by Field's constructor becomes this handle's.
    return FieldCPtr(new FieldAscii(bytesOf(value), value.size()), false);
}
FieldCPtr FieldAscii::createNull()
{
    // The null state has valid_ false, so isDefined answers false and toAscii throws
    // UnsupportedConversion through toString.
    return FieldCPtr(new FieldAscii(), false);
}
const StringBuffer& FieldAscii::toAscii() const
{
    // Goes through toString, so a null ASCII value throws UnsupportedConversion, not
    // FieldNotPresent.
    return toString();
}
bool FieldAscii::isString() const
{
    return true;
}

FieldUtf8::FieldUtf8()
    : BytesField(ValueType::UTF8, false)
{}
FieldUtf8::~FieldUtf8() = default;
FieldCPtr FieldUtf8::create(const std::string& value)
{
    return FieldCPtr(new FieldUtf8(bytesOf(value), value.size()), false);
}
FieldCPtr FieldUtf8::createNull()
{
    return FieldCPtr(new FieldUtf8(), false);
}
const StringBuffer& FieldUtf8::toUtf8() const
{
    return toString();
}
bool FieldUtf8::isString() const
{
    return true;
}

FieldByteVector::FieldByteVector()
    : BytesField(ValueType::BYTEVECTOR, false)
{}
FieldByteVector::~FieldByteVector() = default;
FieldCPtr FieldByteVector::create(const std::string& value)
{
    return FieldCPtr(new FieldByteVector(bytesOf(value), value.size()), false);
}
FieldCPtr FieldByteVector::createNull()
{
    return FieldCPtr(new FieldByteVector(), false);
}
const StringBuffer& FieldByteVector::toByteVector() const
{
    // Unlike toAscii and toUtf8, this checks presence first, so a null byte vector throws
    // FieldNotPresent.
    requirePresent();
    return string_;
}
bool FieldByteVector::isString() const
{
    return true;
}

FieldString::~FieldString() = default;
// FieldString is built with type ASCII, so toString's type check passes and all three reads return
// the same bytes.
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
    return FieldCPtr(new FieldGroup(std::move(group)), false);
}
// No presence check is needed, since the constructor always passes valid as true. An empty handle
// is returned as it is.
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
    return FieldCPtr(new FieldSequence(std::move(sequence)), false);
}
const SequenceCPtr& FieldSequence::toSequence() const
{
    return sequence_;
}
uint32 FieldSequence::toUInt32() const
{
    // An empty handle counts as zero entries, and a sequence holding 3 entries gives 3.
    return sequence_ ? static_cast<uint32>(sequence_->size()) : 0;
}
} // namespace Messages
} // namespace Fast
