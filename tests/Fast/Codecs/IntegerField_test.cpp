/*
 * Checks integer field decoding under each operator (none, constant, default, copy, increment and
 * delta, plus tail, which integers reject). The cases vary widths, presence, shared dictionary
 * keys and explicit presence-map bits, and run as table cases through expectCase across several
 * messages. Separate tests check that initial values are range-checked when templates load, and
 * that each nullable type's maximum decodes.
 */
#include "field_case.h"
#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

using codectest::DecodeRun;
using codectest::oneTemplate;

namespace {

// Bytes start with the presence map (template id bit first) and the template id 1 (0x81).
class IntegerOperators : public ::testing::TestWithParam<codectest::FieldCase>
{};

TEST_P(IntegerOperators, DecodeAcrossMessages)
{
    // Nullable integers shift non-negative values up by one: 80 is null, 81 is 0, FB stays -5 and
    // 85 means 4. Optional deltas are shifted the same way, so 8B adds 10.
    codectest::expectCase(GetParam());
}

// Overflow: 02 80 is 256, too big for uInt8. 08 00 00 00 81 is 2147483649, which wraps to
// -2147483647 when ignore_overflows is set, yet a delta too wide for its type still fails. 01 FF
// is 255, so incrementing a uInt8 wraps to 0. pmap="3" picks map bit 0x08, counting the template
// id bit 0x40 as bit 0, so E8 sets it together with B's ordinary bit 0x20. Likewise D0 sets bit 2
// for pmap="2".
const codectest::FieldCase CASES[] = {
    // nop
    { "NopMandatory", R"(<uInt32 name="X"/>)", { "C0 81 85" }, "X u32 5" },
    { "NopOptionalUnsignedNullAndZero", R"(<uInt32 name="X" presence="optional"/>)", { "C0 81 80", "C0 81 81" },
        " / X u32 0" },
    { "NopOptionalSignedNegativeAndPositive", R"(<int32 name="X" presence="optional"/>)", { "C0 81 FB", "C0 81 85" },
        "X i32 -5 / X i32 4" },
    { "NopEveryWidthUsesItsOverload",
        R"(<int8 name="A"/><uInt8 name="B"/><int16 name="C"/><uInt16 name="D"/><int64 name="E"/><uInt64 name="F"/>)",
        { "C0 81 FF 81 FE 82 FD 83" }, "A i8 -1 | B u8 1 | C i16 -2 | D u16 2 | E i64 -3 | F u64 3" },
    { "NopMandatoryOverflow", R"(<uInt8 name="X"/>)", { "C0 81 02 80" },
        "error [ERR D2] Unsigned Integer Field overflow.. Field: X" },
    { "NopIgnoreOverflowOnInt32", R"(<int32 name="X" ignore_overflows="yes"/>)", { "C0 81 08 00 00 00 81" },
        "X i32 -2147483647" },
    // constant
    { "ConstantMandatoryReadsNothing", R"(<uInt32 name="X"><constant value="7"/></uInt32><uInt32 name="Y"/>)",
        { "C0 81 82" }, "X u32 7 | Y u32 2" },
    { "ConstantOptionalFollowsItsBit", R"(<int16 name="X" presence="optional"><constant value="-3"/></int16>)",
        { "E0 81", "C0 81" }, "X i16 -3 / " },
    // default
    { "DefaultBitSetReadsValue", R"(<uInt32 name="X"><default value="9"/></uInt32>)", { "E0 81 84", "C0 81" },
        "X u32 4 / X u32 9" },
    { "DefaultOptionalNullFromStream", R"(<uInt32 name="X" presence="optional"><default value="9"/></uInt32>)",
        { "E0 81 80" }, "" },
    { "DefaultOptionalWithoutValueIsAbsent", R"(<uInt32 name="X" presence="optional"><default/></uInt32>)", { "C0 81" },
        "" },
    { "DefaultMandatoryWithoutValueFails", R"(<uInt32 name="X"><default/></uInt32>)", { "C0 81" },
        "error [ERR D5] Mandatory default operator with no value. Field: X" },
    // copy
    { "CopyKeepsPreviousValue", R"(<uInt32 name="X"><copy/></uInt32>)", { "E0 81 AA", "C0 81", "C0 81" },
        "X u32 42 / X u32 42 / X u32 42" },
    { "CopyInitialValueUsedThenStored", R"(<uInt32 name="X"><copy value="7"/></uInt32>)", { "C0 81", "C0 81" },
        "X u32 7 / X u32 7" },
    { "CopyOptionalNullIsStored", R"(<int64 name="X" presence="optional"><copy/></int64>)",
        { "E0 81 85", "E0 81 80", "C0 81" }, "X i64 4 /  / " },
    { "CopyMandatoryUndefinedFails", R"(<uInt32 name="X"><copy/></uInt32>)", { "C0 81" },
        "error [ERR D5] Copy operator missing mandatory integer field/no initial value Field: X" },
    { "CopyOptionalUndefinedIsAbsent", R"(<uInt32 name="X" presence="optional"><copy/></uInt32>)", { "C0 81" }, "" },
    { "CopyMandatorySeesNullStoredBySharedKey",
        R"(<uInt32 name="A" presence="optional"><copy key="k"/></uInt32><uInt32 name="B"><copy key="k"/></uInt32>)",
        { "E0 81 80" }, "error [ERR D5] Copy operator mandatory integer field, but previous value was NULL Field: B" },
    { "CopyWithSpecificPresenceBit", R"(<uInt32 name="A"><copy pmap="3"/></uInt32><uInt32 name="B"><copy/></uInt32>)",
        { "E8 81 81 82" }, "A u32 1 | B u32 2" },
    { "CopySpecificBitClearUsesDictionary",
        R"(<uInt32 name="A"><copy pmap="3"/></uInt32><uInt32 name="B"><copy/></uInt32>)",
        { "E8 81 81 82", "C0 81", "E0 81 83" }, "A u32 1 | B u32 2 / A u32 1 | B u32 2 / A u32 1 | B u32 3" },
    // increment
    { "IncrementAddsOne", R"(<uInt32 name="X"><increment/></uInt32>)", { "E0 81 A9", "C0 81", "E0 81 81", "C0 81" },
        "X u32 41 / X u32 42 / X u32 1 / X u32 2" },
    { "IncrementInitialValueNotIncremented", R"(<uInt32 name="X"><increment value="10"/></uInt32>)",
        { "C0 81", "C0 81" }, "X u32 10 / X u32 11" },
    { "IncrementWrapsInWidth", R"(<uInt8 name="X"><increment/></uInt8>)", { "E0 81 01 FF", "C0 81" },
        "X u8 255 / X u8 0" },
    { "IncrementInt32WrapsToMin", R"(<int32 name="X"><increment value="2147483647"/></int32>)", { "C0 81", "C0 81" },
        "X i32 2147483647 / X i32 -2147483648" },
    { "IncrementOptionalNullThenAbsent", R"(<uInt32 name="X" presence="optional"><increment/></uInt32>)",
        { "E0 81 80", "C0 81" }, " / " },
    { "IncrementMandatoryAfterNullFails",
        R"(<uInt32 name="A" presence="optional"><increment key="k"/></uInt32><uInt32 name="B"><increment key="k"/></uInt32>)",
        { "E0 81 80" }, "error [ERR D5] Null value for mandatory integer with increment operator Field: B" },
    { "IncrementMandatoryUndefinedFails", R"(<uInt32 name="X"><increment/></uInt32>)", { "C0 81" },
        "error [ERR D5] Missing initial value for mandatory integer with increment operator Field: X" },
    { "IncrementWithSpecificPresenceBit", R"(<uInt32 name="X"><increment pmap="2" value="5"/></uInt32>)",
        { "C0 81", "D0 81 89" }, "X u32 5 / X u32 9" },
    // delta
    { "DeltaAddsToPrevious", R"(<int32 name="X"><delta/></int32>)", { "C0 81 85", "C0 81 FE" }, "X i32 5 / X i32 3" },
    { "DeltaWrapsInt32", R"(<int32 name="X"><delta value="2147483647"/></int32>)", { "C0 81 81" },
        "X i32 -2147483648" },
    { "DeltaUInt64WrapsBelowZero", R"(<uInt64 name="X"><delta/></uInt64>)", { "C0 81 FF" },
        "X u64 18446744073709551615" },
    { "DeltaOptionalNullLeavesDictionary", R"(<uInt16 name="X" presence="optional"><delta/></uInt16>)",
        { "C0 81 8B", "C0 81 80", "C0 81 81" }, "X u16 10 /  / X u16 10" },
    { "DeltaUndefinedBaseIsZero", R"(<uInt16 name="X"><delta/></uInt16>)", { "C0 81 83" }, "X u16 3" },
    { "DeltaChecksOverflowEvenWhenIgnored", R"(<int32 name="X" ignore_overflows="yes"><delta/></int32>)",
        { "C0 81 02 00 00 00 00 00 00 00 00 80" }, "error [ERR D2] Signed Integer Field overflow. Field: X" },
    // operators that do not apply
    { "TailOnIntegerFailsWhenDecoded", R"(<uInt32 name="X"><tail/></uInt32>)", { "C0 81" },
        "error [ERR S2] Tail Field Operator not supported for this data type. Field: X" },
};

INSTANTIATE_TEST_SUITE_P(Operators, IntegerOperators, ::testing::ValuesIn(CASES), codectest::caseName);

TEST(IntegerInitialValue, RangeIsCheckedAtLoad)
{
    // An initial value outside its type throws TemplateDefinitionError at load, but a value that
    // is not numeric escapes as boost::bad_lexical_cast.
    EXPECT_THROW(codectest::loadTemplates(oneTemplate(R"(<int8 name="X"><copy value="200"/></int8>)")),
        Fast::TemplateDefinitionError);
    EXPECT_THROW(codectest::loadTemplates(oneTemplate(R"(<uInt16 name="X"><copy value="-1"/></uInt16>)")),
        Fast::TemplateDefinitionError);
    EXPECT_THROW(codectest::loadTemplates(oneTemplate(R"(<int32 name="X"><copy value="2147483648"/></int32>)")),
        Fast::TemplateDefinitionError);
    EXPECT_THROW(codectest::loadTemplates(oneTemplate(R"(<uInt32 name="X"><copy value="12a"/></uInt32>)")),
        boost::bad_lexical_cast);
    // The message is checked only if this load throws.
    try {
        codectest::loadTemplates(oneTemplate(R"(<int8 name="X"><copy value="200"/></int8>)"));
    } catch (const Fast::TemplateDefinitionError& e) {
        EXPECT_STREQ(e.what(), "[ERR D1] Initial value overflow");
    }
    // Unlike uInt16, uInt64 accepts -1 as an initial value, and it decodes as the type's maximum.
    DecodeRun run(
        oneTemplate(R"(<uInt8 name="A"><copy value="255"/></uInt8><uInt64 name="B"><copy value="-1"/></uInt64>)"));
    EXPECT_EQ(run.messages({ "C0 81" }), "A u8 255 | B u64 18446744073709551615");
}

TEST(IntegerNullable, MaximumOfTheTypeDecodes)
{
    DecodeRun run(oneTemplate(R"(<uInt32 name="A" presence="optional"/><int64 name="B" presence="optional"/>)"));
    // The nullable uInt32 10 00 00 00 80 is 4294967296 minus one. The int64, 01 followed by nine
    // more bytes, is 2^63 minus one. Each maximum is reachable only because of the shifted
    // nullable encoding.
    EXPECT_EQ(run.messages({ "C0 81 10 00 00 00 80 01 00 00 00 00 00 00 00 00 80" }),
        "A u32 4294967295 | B i64 9223372036854775807");
}

} // namespace
