/*
 * Parameterized decoding cases for decimal fields. Each case holds a name, a template body, one
 * hex message per decode, and the expected outputs joined by " / ". An expected text starting with
 * "error" gives the message the decode must fail with. Decimals are written as mantissa, 'e',
 * exponent, so "129e-2" means 1.29.
 */
#include "field_case.h"

namespace {

class DecimalField : public ::testing::TestWithParam<codectest::FieldCase>
{};

TEST_P(DecimalField, DecodeAcrossMessages)
{
    codectest::expectCase(GetParam());
}

// Dictionary state carries across a case's messages. In DeltaOptionalNullLeavesEntry, the first
// message gives 10e0, the null leaves that entry, and the next delta gives 11e0. An initial value
// of 1.5 is held as 15e-1, which is how the delta reaches 20e-1. The exponent is cut to eight
// bits: constant 300 becomes e44 because 300 − 256 = 44, and a delta past 127 wraps to −128.
// Errors inside a separate exponent or mantissa name the field as P.exponent or P.mantissa.
const codectest::FieldCase CASES[] = {
    { "SingleMandatoryNop", R"(<decimal name="P"/>)", { "C0 81 FE 01 81" }, "P dec 129e-2" },
    { "SingleOptionalNullReadsNoMantissa", R"(<decimal name="P" presence="optional"/><uInt32 name="N"/>)",
        { "C0 81 80 85" }, "N u32 5" },
    { "SingleOptionalExponentIsNullable", R"(<decimal name="P" presence="optional"/>)",
        { "C0 81 83 85", "C0 81 FE 85" }, "P dec 5e2 / P dec 5e-2" },
    { "SingleExponentOverflow", R"(<decimal name="P"/>)", { "C0 81 01 80 81" },
        "error [ERR D2] Signed Integer Field overflow. Field: P" },
    { "ConstantOptionalFollowsBit", R"(<decimal name="P" presence="optional"><constant value="1.50"/></decimal>)",
        { "C0 81", "E0 81" }, " / P dec 15e-1" },
    { "DefaultUsesInitialValueWhenBitClear", R"(<decimal name="P"><default value="2.5"/></decimal>)",
        { "C0 81", "E0 81 FF 83" }, "P dec 25e-1 / P dec 3e-1" },
    { "DefaultMandatoryWithoutValueFails", R"(<decimal name="P"><default/></decimal>)", { "C0 81" },
        "error [ERR D5] Mandatory default operator with no value. Field: P" },
    { "CopyKeepsWholeDecimal", R"(<decimal name="P"><copy/></decimal>)", { "E0 81 FE 83", "C0 81" },
        "P dec 3e-2 / P dec 3e-2" },
    { "CopyMandatoryWithoutAnyValueFails", R"(<decimal name="P"><copy/></decimal>)", { "C0 81" },
        "error [ERR D5] Copy operator missing mandatory Decimal field/no initial value Field: P" },
    { "CopyInitialValueStored", R"(<decimal name="P"><copy value="0.25"/></decimal>)", { "C0 81", "C0 81" },
        "P dec 25e-2 / P dec 25e-2" },
    { "CopyOptionalNullStored", R"(<decimal name="P" presence="optional"><copy/></decimal>)", { "E0 81 80", "C0 81" },
        " / " },
    { "CopyMandatoryNullEntryIsAbsentWithoutError",
        R"(<decimal name="A" presence="optional"><copy key="k"/></decimal><decimal name="B"><copy key="k"/></decimal>)",
        { "E0 81 80" }, "" },
    { "DeltaFromInitialValue", R"(<decimal name="P"><delta value="1.5"/></decimal>)", { "C0 81 80 85", "C0 81 81 EE" },
        "P dec 20e-1 / P dec 2e0" },
    { "DeltaExponentWrapsInEightBits", R"(<decimal name="P"><delta/></decimal>)", { "C0 81 00 FF 80", "C0 81 81 80" },
        "P dec 0e127 / P dec 0e-128" },
    { "DeltaOptionalNullLeavesEntry", R"(<decimal name="P" presence="optional"><delta/></decimal>)",
        { "C0 81 81 8A", "C0 81 80", "C0 81 81 81" }, "P dec 10e0 /  / P dec 11e0" },
    { "SeparateExponentCopyMantissaDelta",
        R"(<decimal name="P"><exponent><copy/></exponent><mantissa><delta/></mantissa></decimal>)",
        { "E0 81 FE 8A", "C0 81 85" }, "P dec 10e-2 / P dec 15e-2" },
    { "SeparateAbsentExponentLeavesMantissaBitUnread",
        R"(<decimal name="P" presence="optional"><exponent><copy/></exponent><mantissa><copy/></mantissa></decimal><uInt32 name="N"><copy/></uInt32>)",
        { "F0 81 80 85", "C0 81" }, "N u32 5 / N u32 5" },
    { "SeparateExponentCutToEightBits",
        R"(<decimal name="P"><exponent><constant value="300"/></exponent><mantissa/></decimal>)", { "C0 81 81" },
        "P dec 1e44" },
    { "SeparatePartErrorNamesThePartAfterItsDecimal",
        R"(<decimal name="P"><exponent><constant value="-2"/></exponent><mantissa/></decimal>)",
        { "C0 81 01 7F 7F 7F 7F 7F 7F 7F 7F FF" }, "error [ERR D2] Signed Integer Field overflow. Field: P.mantissa" },
    { "SeparateExponentMissingValueNamesTheExponent",
        R"(<decimal name="P"><exponent><copy/></exponent><mantissa/></decimal>)", { "C0 81" },
        "error [ERR D5] Copy operator missing mandatory integer field/no initial value Field: P.exponent" },
    { "IncrementFailsWhenDecoded", R"(<decimal name="P"><increment/></decimal>)", { "C0 81" },
        "error [ERR S2] Increment Field Operator not supported for this data type. Field: P" },
    { "CopyWithSpecificBitFailsWhenDecoded", R"(<decimal name="P"><copy pmap="1"/></decimal>)", { "C0 81" },
        "error [ERR U93] Copy with specific presence map bit not supported for this data type. Field: P" },
};

// caseName names each instance after its case's first member.
INSTANTIATE_TEST_SUITE_P(Forms, DecimalField, ::testing::ValuesIn(CASES), codectest::caseName);

TEST(DecimalDefinition, ExponentOrMantissaAloneIsRefused)
{
    // A decimal with only one of exponent or mantissa is refused when the template loads.
    // Unsupported operators, by contrast, only fail when a message is decoded.
    EXPECT_THROW(codectest::loadTemplates(codectest::oneTemplate(R"(<decimal name="P"><exponent/></decimal>)")),
        Fast::TemplateDefinitionError);
    EXPECT_THROW(codectest::loadTemplates(codectest::oneTemplate(R"(<decimal name="P"><mantissa/></decimal>)")),
        Fast::TemplateDefinitionError);
}

} // namespace
