/*
 * Tests for the typed Field values and their accessors. An accessor accepts only the field's own
 * kind: a width mismatch such as int64 read as Int32 throws UnsupportedConversion, and its text
 * names the stored type and the requested kind. toUnsignedInteger and toSignedInteger accept only
 * the unsigned or the signed integer types. The kConversions table runs failing and succeeding
 * reads through one loop. Other tests check the type and kind flags each factory sets, that
 * FieldString answers as every string kind from one buffer, that a sequence field reads as its
 * entry count, and that a shared field is destroyed once, by its last handle.
 */
#include "Fast/Messages/Field.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <functional>
#include <string>

#include "Fast/Common/Exceptions.h"
#include "Fast/Messages/FieldSet.h"
#include "Fast/Messages/Sequence.h"

namespace {
using namespace Fast::Messages;
using Fast::ValueType;

// The explicit size makes the comparison cover exactly the stored bytes instead of stopping at the
// first zero byte.
std::string text(const Fast::StringBuffer& buffer)
{
    return std::string(buffer.c_str(), buffer.size());
}

// No terminating zero, so every use passes the length 3 along with the array.
const Fast::uchar kAbc[] = { 'a', 'b', 'c' };

// One accessor check: how to make the field, how to read it, and the exact error text expected.
struct ConversionCase
{
    const char* name;
    std::function<FieldCPtr()> make;
    std::function<void(const Field&)> read;
    const char* error; // nullptr: the read succeeds
};

// Failing reads come first; the texts follow "<stored type> cannot be converted to <kind>". A null
// ascii or utf8 field reports "String" even when read through toAscii or toUtf8. Signed types fail
// toUnsignedInteger whatever their value, as int32 7 shows.
const ConversionCase kConversions[] = {
    { "int64 as Int32", [] { return FieldInt64::create(5); }, [](const Field& f) { f.toInt32(); },
        "int64 cannot be converted to Int32" },
    { "int32 as Int64", [] { return FieldInt32::create(-5); }, [](const Field& f) { f.toInt64(); },
        "int32 cannot be converted to Int64" },
    { "uInt32 as UInt64", [] { return FieldUInt32::create(5); }, [](const Field& f) { f.toUInt64(); },
        "uInt32 cannot be converted to UInt64" },
    { "uInt64 as UInt32", [] { return FieldUInt64::create(5); }, [](const Field& f) { f.toUInt32(); },
        "uInt64 cannot be converted to UInt32" },
    { "int32 as Decimal", [] { return FieldInt32::create(1); }, [](const Field& f) { f.toDecimal(); },
        "int32 cannot be converted to Decimal" },
    { "decimal as Ascii", [] { return FieldDecimal::create(Fast::Decimal(1, 1)); }, [](const Field& f) { f.toAscii(); },
        "decimal cannot be converted to Ascii" },
    { "ascii as UTF8", [] { return FieldAscii::create("x"); }, [](const Field& f) { f.toUtf8(); },
        "ascii cannot be converted to UTF8" },
    { "utf8 as ByteVector", [] { return FieldUtf8::create("x"); }, [](const Field& f) { f.toByteVector(); },
        "utf8 cannot be converted to ByteVector" },
    { "byteVector as Group", [] { return FieldByteVector::create("x"); }, [](const Field& f) { f.toGroup(); },
        "byteVector cannot be converted to Group" },
    { "int8 as Sequence", [] { return FieldInt8::create(1); }, [](const Field& f) { f.toSequence(); },
        "int8 cannot be converted to Sequence" },
    { "uInt8 as Int32", [] { return FieldUInt8::create(1); }, [](const Field& f) { f.toInt32(); },
        "uInt8 cannot be converted to Int32" },
    { "int16 as String", [] { return FieldInt16::create(1); }, [](const Field& f) { f.toString(); },
        "int16 cannot be converted to String" },
    { "int8 as Unsigned Integer", [] { return FieldInt8::create(-1); }, [](const Field& f) { f.toUnsignedInteger(); },
        "int8 cannot be converted to Unsigned Integer" },
    { "int32 as Unsigned Integer", [] { return FieldInt32::create(7); }, [](const Field& f) { f.toUnsignedInteger(); },
        "int32 cannot be converted to Unsigned Integer" },
    { "null ascii as Ascii", [] { return FieldAscii::createNull(); }, [](const Field& f) { f.toAscii(); },
        "ascii cannot be converted to String" },
    { "null ascii as String", [] { return FieldAscii::createNull(); }, [](const Field& f) { f.toString(); },
        "ascii cannot be converted to String" },
    { "null utf8 as UTF8", [] { return FieldUtf8::createNull(); }, [](const Field& f) { f.toUtf8(); },
        "utf8 cannot be converted to String" },
    { "uInt16 as Signed Integer", [] { return FieldUInt16::create(1); }, [](const Field& f) { f.toSignedInteger(); },
        "uInt16 cannot be converted to Signed Integer" },
    // Conversions that succeed.
    { "int32 as Int32", [] { return FieldInt32::create(-5); }, [](const Field& f) { EXPECT_EQ(f.toInt32(), -5); },
        nullptr },
    { "uInt8 as Unsigned Integer", [] { return FieldUInt8::create(200); },
        [](const Field& f) { EXPECT_EQ(f.toUnsignedInteger(), 200u); }, nullptr },
    { "uInt16 as Unsigned Integer", [] { return FieldUInt16::create(65535); },
        [](const Field& f) { EXPECT_EQ(f.toUnsignedInteger(), 65535u); }, nullptr },
    { "uInt64 as Unsigned Integer", [] { return FieldUInt64::create(~0ULL); },
        [](const Field& f) { EXPECT_EQ(f.toUnsignedInteger(), ~0ULL); }, nullptr },
    { "int8 as Signed Integer", [] { return FieldInt8::create(-128); },
        [](const Field& f) { EXPECT_EQ(f.toSignedInteger(), -128); }, nullptr },
    { "int16 as Signed Integer", [] { return FieldInt16::create(-300); },
        [](const Field& f) { EXPECT_EQ(f.toSignedInteger(), -300); }, nullptr },
    { "int64 as Int64", [] { return FieldInt64::create(INT64_MIN); },
        [](const Field& f) { EXPECT_EQ(f.toInt64(), INT64_MIN); }, nullptr },
    { "uInt32 as UInt32", [] { return FieldUInt32::create(4000000000u); },
        [](const Field& f) { EXPECT_EQ(f.toUInt32(), 4000000000u); }, nullptr },
    { "decimal as Decimal", [] { return FieldDecimal::create(Fast::Decimal(12345, -2, false)); },
        [](const Field& f) {
            // Mantissa 12345 and exponent -2 are stored as given, with no normalising.
            EXPECT_EQ(f.toDecimal().getMantissa(), 12345);
            EXPECT_EQ(f.toDecimal().getExponent(), -2);
        },
        nullptr },
    { "ascii as Ascii and String", [] { return FieldAscii::create("hello"); },
        [](const Field& f) {
            EXPECT_EQ(text(f.toAscii()), "hello");
            // toAscii and toString return the same buffer object, so neither makes a copy.
            EXPECT_EQ(&f.toAscii(), &f.toString());
        },
        nullptr },
    { "byteVector as ByteVector", [] { return FieldByteVector::create(kAbc, 3); },
        [](const Field& f) { EXPECT_EQ(text(f.toByteVector()), "abc"); }, nullptr },
};

TEST(FieldConversion, TypedAccessorsSucceedOrNameBothKinds)
{
    // Succeeding cases make their own checks inside read; a failing case must throw
    // UnsupportedConversion with the exact text, and any other exception ends the test.
    for (const ConversionCase& c : kConversions) {
        const FieldCPtr field = c.make();
        if (c.error == nullptr) {
            EXPECT_NO_THROW(c.read(*field)) << c.name;
            continue;
        }
        try {
            c.read(*field);
            // ADD_FAILURE rather than FAIL, so one silent conversion does not hide the cases after
            // it.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Fast::UnsupportedConversion& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
    }
}

TEST(FieldConversion, NullByteVectorIsNotPresent)
{
    // A null byte vector throws FieldNotPresent, unlike the null ascii and utf8 fields in the
    // table, which throw UnsupportedConversion.
    const FieldCPtr field = FieldByteVector::createNull();
    EXPECT_FALSE(field->isDefined());
    try {
        field->toByteVector();
        FAIL() << "no error";
    } catch (const Fast::FieldNotPresent& e) {
        EXPECT_STREQ(e.what(), "Field not present");
    }
}

// The flags follow the class: only the UINT types are unsigned, decimal and group are neither
// unsigned nor strings, and FieldString reports ASCII.
TEST(FieldFactories, TypeAndKindFollowTheClass)
{
    struct
    {
        FieldCPtr field;
        ValueType::Type type;
        bool isString;
        bool isUnsigned;
    } const cases[] = {
        { FieldInt8::create(1), ValueType::INT8, false, false },
        { FieldUInt8::create(1), ValueType::UINT8, false, true },
        { FieldInt16::create(1), ValueType::INT16, false, false },
        { FieldUInt16::create(1), ValueType::UINT16, false, true },
        { FieldInt32::create(1), ValueType::INT32, false, false },
        { FieldUInt32::create(1), ValueType::UINT32, false, true },
        { FieldInt64::create(1), ValueType::INT64, false, false },
        { FieldUInt64::create(1), ValueType::UINT64, false, true },
        { FieldDecimal::create(Fast::Decimal(1, 0)), ValueType::DECIMAL, false, false },
        { FieldAscii::create("a"), ValueType::ASCII, true, false },
        { FieldUtf8::create("a"), ValueType::UTF8, true, false },
        { FieldByteVector::create("a"), ValueType::BYTEVECTOR, true, false },
        { FieldString::create(kAbc, 3), ValueType::ASCII, true, false },
        { FieldGroup::create(FieldSetPtr(new FieldSet(0))), ValueType::GROUP, false, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.field->getType(), c.type) << ValueType::typeName(c.type);
        EXPECT_TRUE(c.field->isDefined());
        EXPECT_EQ(c.field->isString(), c.isString) << ValueType::typeName(c.type);
        EXPECT_EQ(c.field->isUnsignedInteger(), c.isUnsigned) << ValueType::typeName(c.type);
    }
}

TEST(FieldFactories, FieldStringReadsAsEveryStringKind)
{
    // FieldString keeps one buffer and hands that same buffer to the ascii, utf8 and byte vector
    // accessors.
    const FieldCPtr field = FieldString::create(kAbc, 3);
    EXPECT_EQ(field->getType(), ValueType::ASCII);
    EXPECT_EQ(&field->toAscii(), &field->toUtf8());
    EXPECT_EQ(&field->toAscii(), &field->toByteVector());
    EXPECT_EQ(text(field->toAscii()), "abc");
}

TEST(FieldFactories, SequenceFieldCountsItsEntries)
{
    const FieldIdentity length("NoEntries", "", "");
    auto sequence = SequencePtr(new Sequence(length, 3));
    for (int i = 0; i < 3; ++i) {
        sequence->addEntry(FieldSetPtr(new FieldSet(0)));
    }
    // A sequence field reads through toUInt32 as its entry count, 3 here, and toSequence returns
    // the very Sequence it was made from.
    const FieldCPtr field = FieldSequence::create(sequence);
    EXPECT_EQ(field->getType(), ValueType::SEQUENCE);
    EXPECT_EQ(field->toUInt32(), 3u);
    EXPECT_EQ(field->toSequence().get(), sequence.get());
}

// Counts destructions of what a field holds through a shared pointer.
struct Probe : FieldSet
{
    // The counter is held by reference, so it must outlive the Probe; FieldSet(0) asks for no
    // first slots.
    explicit Probe(int& destroyed)
        : FieldSet(0)
        , destroyed_(destroyed)
    {}
    // The override compiles only because FieldSet's destructor is virtual, which lets a Probe be
    // destroyed through a group pointer.
    ~Probe() override { ++destroyed_; }
    int& destroyed_;
};

TEST(FieldSharing, LastHandleDestroysTheFieldOnce)
{
    int destroyed = 0;
    // The Probe is the group a field holds, so its destructor runs exactly when the field releases
    // the group.
    FieldCPtr first = FieldGroup::create(GroupCPtr(new Probe(destroyed)));
    FieldCPtr second = first;
    first.reset();
    // The copy shares the field, so dropping the first handle must not destroy what it holds.
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(second->getType(), ValueType::GROUP);
    second.reset();
    // Dropping the last handle destroys the group exactly once.
    EXPECT_EQ(destroyed, 1);
}

TEST(FieldFactories, LongStringsAreCopiedWhole)
{
    // A 300-character text checks that the utf8 factory keeps the full length.
    const std::string longText(300, 'z');
    const FieldCPtr field = FieldUtf8::create(longText);
    EXPECT_EQ(text(field->toUtf8()), longText);
}
} // namespace
