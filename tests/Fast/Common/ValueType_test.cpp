/*
 * Checks ValueType::typeName for every enumerator and for values outside the enum. It also checks
 * that typeName returns a reference to one stored string per type. BITMAP, UNDEFINED and stray
 * values such as 99 or -1 all print as "Unknown".
 */
#include "Fast/Common/ValueType.h"

#include <gtest/gtest.h>

namespace {
using Fast::ValueType;

struct TypeNameCase
{
    int type;
    const char* name;
};

const TypeNameCase kTypeNames[] = {
    { ValueType::INT8, "int8" },
    { ValueType::UINT8, "uInt8" },
    { ValueType::INT16, "int16" },
    { ValueType::UINT16, "uInt16" },
    { ValueType::INT32, "int32" },
    { ValueType::UINT32, "uInt32" },
    { ValueType::INT64, "int64" },
    { ValueType::UINT64, "uInt64" },
    { ValueType::DECIMAL, "decimal" },
    { ValueType::EXPONENT, "exponent" },
    { ValueType::MANTISSA, "mantissa" },
    { ValueType::ASCII, "ascii" },
    { ValueType::UTF8, "utf8" },
    { ValueType::BYTEVECTOR, "byteVector" },
    { ValueType::BITMAP, "Unknown" },
    { ValueType::SEQUENCE, "sequence" },
    { ValueType::LENGTH, "length" },
    { ValueType::GROUP, "group" },
    { ValueType::TEMPLATEREF, "templateRef" },
    { ValueType::TYPEREF, "typeRef" },
    { ValueType::UNDEFINED, "Unknown" },
    { 99, "Unknown" },
    { -1, "Unknown" },
};

TEST(ValueTypeName, EveryTypeHasItsPrintedName)
{
    for (const TypeNameCase& c : kTypeNames) {
        // Casting 99 and -1 into the enum exercises the fallback for values that match no
        // enumerator.
        EXPECT_EQ(ValueType::typeName(static_cast<ValueType::Type>(c.type)), c.name) << "type " << c.type;
    }
}

TEST(ValueTypeName, TextIsCreatedOnceAndStaysValid)
{
    const std::string& first = ValueType::typeName(ValueType::DECIMAL);
    // Two calls yield the same address, so a caller may hold on to the returned reference.
    EXPECT_EQ(&first, &ValueType::typeName(ValueType::DECIMAL));
}
} // namespace
