/*
 * Decodes string and byteVector fields under the FAST field operators, one parameterised case per
 * entry. Each case gives a name, the field definitions, the hex bytes of successive messages, and
 * the expected rendering of each message. The renderings are joined by " / ", with an empty
 * rendering for an absent or null field and an error text ending the list. codectest::expectCase
 * runs each case, and dictionary values carry from one message to the next within it.
 */
#include "field_case.h"

namespace {

class StringField : public ::testing::TestWithParam<codectest::FieldCase>
{};

TEST_P(StringField, DecodeAcrossMessages)
{
    // Take delta on base ABCD as an example. 82 58 D9 drops 2 from the end and appends XY, giving
    // ABXY. FD, which is -3, drops 2 from the front and prepends Q, giving QCD, while FF (-1)
    // drops nothing. Both 85 and FA ask for 5 of 4 characters and fail with D7. Tail XY on base
    // ABCDEF replaces the last two characters, giving ABCDXY, and a tail longer than its base
    // replaces all of it.
    codectest::expectCase(GetParam());
}

// Every message starts with C0 81: a presence map whose first bit marks the template id, then 81,
// the template id. E0 also sets the second bit, from which copy, default and tail learn that the
// value is in the stream. ASCII strings end at the byte with the stop bit. A lone 80 is empty for
// a mandatory field but null for an optional one, where 00 80 means empty.
const codectest::FieldCase CASES[] = {
    // reading values
    { "AsciiMandatoryForms", R"(<string name="S"/>)", { "C0 81 80", "C0 81 00 80", "C0 81 41 42 C3", "C0 81 00 41 C2" },
        "S ascii '' / S ascii '\\x00' / S ascii 'ABC' / S ascii 'AB'" },
    { "AsciiOptionalForms", R"(<string name="S" presence="optional"/>)",
        { "C0 81 80", "C0 81 00 80", "C0 81 41 42 C3", "C0 81 00 41 C2" },
        " / S ascii '' / S ascii 'ABC' / S ascii 'AB'" },
    { "AsciiCutOffByEndOfData", R"(<string name="S"/>)", { "C0 81 41 42" },
        "error [ERR U03] End of data while decoding ASCII string. Field: S" },
    { "ByteVectorMandatory", R"(<byteVector name="B"/>)", { "C0 81 83 01 02 FF", "C0 81 80" },
        "B byteVector '\\x01\\x02\\xFF' / B byteVector ''" },
    { "ByteVectorOptionalNullAndEmpty", R"(<byteVector name="B" presence="optional"/>)", { "C0 81 80", "C0 81 81" },
        " / B byteVector ''" },
    { "ByteVectorTooFewBytes", R"(<byteVector name="B"/>)", { "C0 81 83 01" },
        "error [ERR U03] End of file: Too few bytes in ByteVector. Field: B" },
    { "ByteVectorHugeLengthFailsWithoutAllocating", R"(<byteVector name="B"/>)", { "C0 81 0F 7F 7F 7F FF 01 02" },
        "error [ERR U03] End of file: Too few bytes in ByteVector. Field: B" },
    { "UnicodeBytesUnchanged", R"(<string name="U" charset="unicode"/>)", { "C0 81 82 C3 A9" }, "U utf8 '\\xC3\\xA9'" },
    { "UnicodeOnlyForExactCharset", R"(<string name="U" charset="UNICODE"/>)", { "C0 81 C1" }, "U ascii 'A'" },
    { "LengthInsideByteVectorIgnored", R"(<byteVector name="B"><length name="L"/></byteVector>)", { "C0 81 81 41" },
        "B byteVector 'A'" },
    // constant and default
    { "ConstantUnicodeIsUtf8", R"(<string name="U" charset="unicode"><constant value="&#233;"/></string>)", { "C0 81" },
        "U utf8 '\\xC3\\xA9'" },
    { "ConstantOptionalAscii", R"(<string name="S" presence="optional"><constant value="K"/></string>)",
        { "C0 81", "E0 81" }, " / S ascii 'K'" },
    { "DefaultAscii", R"(<string name="S"><default value="CETS"/></string>)", { "C0 81", "E0 81 C1" },
        "S ascii 'CETS' / S ascii 'A'" },
    { "DefaultMandatoryWithoutValueFails", R"(<byteVector name="B"><default/></byteVector>)", { "C0 81" },
        "error [ERR D5] Mandatory default operator with no value. Field: B" },
    // copy
    { "CopyInitialValueThenDictionary", R"(<string name="S"><copy value="X"/></string>)", { "C0 81", "C0 81" },
        "S ascii 'X' / S ascii 'X'" },
    { "CopyStoresNewValue", R"(<string name="S"><copy/></string>)", { "E0 81 41 C2", "C0 81", "E0 81 C3", "C0 81" },
        "S ascii 'AB' / S ascii 'AB' / S ascii 'C' / S ascii 'C'" },
    { "CopyOptionalAsciiNullThenAbsent", R"(<string name="S" presence="optional"><copy/></string>)",
        { "E0 81 80", "C0 81" }, " / " },
    { "CopyMandatoryAsciiAfterSharedNullFails",
        R"(<string name="A" presence="optional"><copy key="k"/></string><string name="B"><copy key="k"/></string>)",
        { "E0 81 80" }, "error [ERR D6] No value available for mandatory copy field. Field: B" },
    { "CopyMandatoryAsciiNullEntryIgnoresOperatorValue",
        R"(<string name="A" presence="optional"><copy key="k"/></string><string name="B"><copy key="k" value="V"/></string>)",
        { "E0 81 80" }, "error [ERR D6] No value available for mandatory copy field. Field: B" },
    { "CopyByteVectorNullEntryFallsBackToOperatorValue",
        R"(<byteVector name="A" presence="optional"><copy key="k"/></byteVector><byteVector name="B"><copy key="k" value="V"/></byteVector>)",
        { "E0 81 80" }, "B byteVector 'V'" },
    { "CopyOptionalByteVectorNull", R"(<byteVector name="B" presence="optional"><copy/></byteVector>)",
        { "E0 81 80", "C0 81" }, " / " },
    // delta
    { "AsciiDeltaBack", R"(<string name="S"><delta value="ABCD"/></string>)", { "C0 81 82 58 D9" }, "S ascii 'ABXY'" },
    { "AsciiDeltaPrependOnly", R"(<string name="S"><delta value="ABCD"/></string>)", { "C0 81 FF DA" },
        "S ascii 'ZABCD'" },
    { "AsciiDeltaFront", R"(<string name="S"><delta value="ABCD"/></string>)", { "C0 81 FD D1" }, "S ascii 'QCD'" },
    { "AsciiDeltaBackTooLong", R"(<string name="S"><delta value="ABCD"/></string>)", { "C0 81 85 D8" },
        "error [ERR D7] ASCII tail delta back length exceeds length of previous string. Field: S" },
    { "AsciiDeltaFrontTooLong", R"(<string name="S"><delta value="ABCD"/></string>)", { "C0 81 FA D8" },
        "error [ERR D7] ASCII tail delta front length exceeds length of previous string. Field: S" },
    { "AsciiDeltaCarriesAcrossMessages", R"(<string name="S"><delta/></string>)", { "C0 81 80 41 C2", "C0 81 81 D9" },
        "S ascii 'AB' / S ascii 'AY'" },
    { "AsciiDeltaOptionalNullKeepsDictionary", R"(<string name="S" presence="optional"><delta/></string>)",
        { "C0 81 81 C1", "C0 81 80", "C0 81 81 C2" }, "S ascii 'A' /  / S ascii 'AB'" },
    { "ByteVectorDelta", R"(<byteVector name="B"><delta/></byteVector>)",
        { "C0 81 80 82 41 42", "C0 81 FF 81 43", "C0 81 89 80" },
        "B byteVector 'AB' / B byteVector 'CAB' / error [ERR D7] String tail delta back length exceeds length of "
        "previous string. Field: B" },
    { "UnicodeDeltaFrontTooLong", R"(<string name="U" charset="unicode"><delta/></string>)", { "C0 81 FE 80" },
        "error [ERR D7] String tail delta front length exceeds length of previous string. Field: U" },
    // tail
    { "TailReplacesEnd", R"(<string name="S"><tail value="ABCDEF"/></string>)", { "E0 81 58 D9", "C0 81" },
        "S ascii 'ABCDXY' / S ascii 'ABCDXY'" },
    { "TailLongerThanBase", R"(<string name="S"><tail value="AB"/></string>)", { "E0 81 58 59 DA" }, "S ascii 'XYZ'" },
    { "TailOptionalWithoutValueIsAbsent", R"(<string name="S" presence="optional"><tail/></string>)", { "C0 81" }, "" },
    { "TailMandatoryWithoutValueFails", R"(<string name="S"><tail/></string>)", { "C0 81" },
        "error [ERR D6] No value available for mandatory copy field. Field: S" },
    { "TailOptionalNullStored", R"(<byteVector name="B" presence="optional"><tail value="Q"/></byteVector>)",
        { "E0 81 80", "C0 81" }, " / B byteVector 'Q'" },
    // operators that do not apply
    { "IncrementOnStringFailsWhenDecoded", R"(<string name="S"><increment/></string>)", { "C0 81" },
        "error [ERR S2] Increment Field Operator not supported for this data type. Field: S" },
};

// caseName makes each entry's name its test name. ByteVector lengths are stop-bit counts, as in 83
// followed by three bytes. When the field is optional the length is nullable, so 80 is null and 81
// is empty. A length of 2^32 - 1 with only two bytes behind it must still report too few bytes.
INSTANTIATE_TEST_SUITE_P(Operators, StringField, ::testing::ValuesIn(CASES), codectest::caseName);

} // namespace
