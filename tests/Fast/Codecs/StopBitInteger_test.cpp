/*
 * Checks the stop-bit integer readers of FieldInstruction against exact byte sequences. Each case
 * names a reader and gives the bytes in hex, the extended-range and ignore-overflow flags, and the
 * expected text. Every reader builds a fresh Decoder on an empty, finalized registry and decodes
 * from a ByteSource. It renders the outcome as the value, the value plus " unread" when bytes
 * remain, "null", or "error " followed by the exception text. One string comparison therefore
 * covers the value, how many bytes were consumed and the error wording. Two more tests split the
 * source into short runs.
 */
#include "Fast/Codecs/FieldInstruction.h"
#include "codec_test_support.h"
#include <boost/make_shared.hpp>
#include <functional>
#include <gtest/gtest.h>

using namespace Fast;
using Fast::Codecs::FieldInstruction;

namespace {

Codecs::TemplateRegistryPtr emptyRegistry()
{
    auto registry = boost::make_shared<Codecs::TemplateRegistry>();
    registry->finalize();
    return registry;
}

// The value is widened to int64 for printing, and " unread" marks bytes left after the stop byte.
template <typename T>
std::string readSigned(const std::string& bytes, bool extended, bool ignore)
{
    Codecs::Decoder context(emptyRegistry());
    codectest::ByteSource source(codectest::hex(bytes));
    T value = 0;
    try {
        FieldInstruction::decodeSignedInteger<T>(source, context, value, "F", extended, ignore);
    } catch (const EncodingError& e) {
        return std::string("error ") + e.what();
    }
    return std::to_string(static_cast<int64>(value)) + (source.unread() ? " unread" : "");
}

template <typename T>
std::string readUnsigned(const std::string& bytes, bool, bool ignore)
{
    Codecs::Decoder context(emptyRegistry());
    codectest::ByteSource source(codectest::hex(bytes));
    T value = 0;
    try {
        FieldInstruction::decodeUnsignedInteger<T>(source, context, value, "F", ignore);
    } catch (const EncodingError& e) {
        return std::string("error ") + e.what();
    }
    return std::to_string(static_cast<uint64>(value)) + (source.unread() ? " unread" : "");
}

template <typename T>
std::string readNullable(const std::string& bytes, bool, bool ignore)
{
    Codecs::Decoder context(emptyRegistry());
    codectest::ByteSource source(codectest::hex(bytes));
    T value = 0;
    bool present = false;
    try {
        // The signedness of T picks the nullable decoder; each decoder returns false for a null
        // field.
        if constexpr (std::is_signed_v<T>) {
            present = FieldInstruction::decodeNullableSigned<T>(source, context, value, "F", ignore);
        } else {
            present = FieldInstruction::decodeNullableUnsigned<T>(source, context, value, "F", ignore);
        }
    } catch (const EncodingError& e) {
        return std::string("error ") + e.what();
    }
    if (!present) {
        return "null";
    }
    return std::is_signed_v<T> ? std::to_string(static_cast<int64>(value)) : std::to_string(static_cast<uint64>(value));
}

using Reader = std::function<std::string(const std::string&, bool, bool)>;

struct IntegerCase
{
    const char* name;
    Reader read;
    const char* bytes;
    bool extendedRange;
    bool ignoreOverflow;
    const char* expected;
};

class StopBitInteger : public ::testing::TestWithParam<IntegerCase>
{};

TEST_P(StopBitInteger, DecodesOrReportsExactly)
{
    const IntegerCase& c = GetParam();
    // In the nullable readers a non-negative value is sent as one more than itself. So 80 is null,
    // 81 is 0, 02 80 is 256 - 1 = 255, and 02 81 gives 256, which overflows uchar. Negative values
    // are unchanged: FF stays -1. The sequence 77 7F 7F 7F FF is -9*2^28 + 2^28 - 1 = -2^31 - 1,
    // which is below the int32 minimum.
    EXPECT_EQ(c.read(c.bytes, c.extendedRange, c.ignoreOverflow), c.expected);
}

// Error texts are compared verbatim. The STOP texts come from overflow found at the byte carrying
// the stop bit, and the MID texts from overflow found at an earlier byte. For example, 08 00 00 00
// 00 80 reaches 2^31 at its fifth byte, which has no stop bit. With ignoreOverflow the low bits
// are kept: 08 00 00 00 81 is 2^31 + 1, which is -2147483647 as int32. With extendedRange, 2^63 in
// an int64 wraps into the sign bit instead of failing.
const char* const D2_SIGNED_STOP = "error [ERR D2] Signed Integer Field overflow. Field: F";
const char* const D2_SIGNED_MID = "error [ERR D2] Integer Field overflow (signed). Field: F";
const char* const D2_UNSIGNED_STOP = "error [ERR D2] Unsigned Integer Field overflow.. Field: F";
const char* const D2_UNSIGNED_MID = "error [ERR D2] Unsigned Integer Field overflow... Field: F";

// Each byte holds seven data bits, highest first, and a signed value is negative when 0x40 of its
// first byte is set. So FF is -1, C0 is 0x40 - 0x80 = -64, and 7F BF is -128 + 63 = -65, while 64
// needs a leading 00 to keep the sign clear. Int32Max is 7*2^28 + 2^28 - 1 = 2147483647.
const IntegerCase CASES[] = {
    { "ZeroSigned", readSigned<int32>, "80", false, false, "0" },
    { "ZeroUnsigned", readUnsigned<uint32>, "80", false, false, "0" },
    { "OneSigned", readSigned<int32>, "81", false, false, "1" },
    { "AllDataBitsSigned", readSigned<int32>, "FF", false, false, "-1" },
    { "AllDataBitsUnsigned", readUnsigned<uint32>, "FF", false, false, "127" },
    { "MinusSixtyFour", readSigned<int32>, "C0", false, false, "-64" },
    { "SixtyFourNeedsLeadingZero", readSigned<int32>, "00 C0", false, false, "64" },
    { "MinusSixtyFiveNeedsLeadingSevenF", readSigned<int32>, "7F BF", false, false, "-65" },
    { "StopsAtStopBit", readUnsigned<uint32>, "81 81", false, false, "1 unread" },
    { "Int8Max", readSigned<int8>, "00 FF", false, false, "127" },
    { "Int8Overflow", readSigned<int8>, "01 80", false, false, D2_SIGNED_STOP },
    { "Int8Min", readSigned<int8>, "7F 80", false, false, "-128" },
    { "Int16Max", readSigned<int16>, "01 7F FF", false, false, "32767" },
    { "Int16Overflow", readSigned<int16>, "02 00 80", false, false, D2_SIGNED_STOP },
    { "Int32Max", readSigned<int32>, "07 7F 7F 7F FF", false, false, "2147483647" },
    { "Int32Overflow", readSigned<int32>, "08 00 00 00 80", false, false, D2_SIGNED_STOP },
    { "Int32Min", readSigned<int32>, "78 00 00 00 80", false, false, "-2147483648" },
    { "Int32OverlongOverflowsBeforeStop", readSigned<int32>, "08 00 00 00 00 80", false, false, D2_SIGNED_MID },
    { "Int64Max", readSigned<int64>, "00 7F 7F 7F 7F 7F 7F 7F 7F FF", false, false, "9223372036854775807" },
    { "Int64Min", readSigned<int64>, "7F 00 00 00 00 00 00 00 00 80", false, false, "-9223372036854775808" },
    { "Int64OverflowWithoutExtendedRange", readSigned<int64>, "01 00 00 00 00 00 00 00 00 80", false, false,
        D2_SIGNED_STOP },
    { "Int64ExtendedRangeWrapsIntoSignBit", readSigned<int64>, "01 00 00 00 00 00 00 00 00 80", true, false,
        "-9223372036854775808" },
    { "Int32IgnoreOverflowKeepsLowBits", readSigned<int32>, "08 00 00 00 81", false, true, "-2147483647" },
    { "UInt8Max", readUnsigned<uchar>, "01 FF", false, false, "255" },
    { "UInt8Overflow", readUnsigned<uchar>, "01 00 80", false, false, D2_UNSIGNED_STOP },
    { "UInt16Max", readUnsigned<uint16>, "03 7F FF", false, false, "65535" },
    { "UInt16OverflowAtStopByte", readUnsigned<uint16>, "01 00 00 80", false, false, D2_UNSIGNED_STOP },
    { "UInt16OverflowBeforeStopByte", readUnsigned<uint16>, "04 00 00 80", false, false, D2_UNSIGNED_MID },
    { "UInt32Max", readUnsigned<uint32>, "0F 7F 7F 7F FF", false, false, "4294967295" },
    { "UInt32TwoToThe32Overflows", readUnsigned<uint32>, "10 00 00 00 80", false, false, D2_UNSIGNED_STOP },
    { "UInt32OverlongOverflowsBeforeStop", readUnsigned<uint32>, "10 00 00 00 00 80", false, false, D2_UNSIGNED_MID },
    { "UInt8TwoFiftySixOverflows", readUnsigned<uchar>, "02 80", false, false, D2_UNSIGNED_STOP },
    { "UInt32IgnoreOverflowKeepsLowBits", readUnsigned<uint32>, "10 00 00 00 83", false, true, "3" },
    { "UInt64Max", readUnsigned<uint64>, "01 7F 7F 7F 7F 7F 7F 7F 7F FF", false, false, "18446744073709551615" },
    { "UInt64Overflow", readUnsigned<uint64>, "01 00 00 00 00 00 00 00 00 00 80", false, false, D2_UNSIGNED_STOP },
    { "UnsignedEmpty", readUnsigned<uint32>, "", false, false,
        "error [ERR U03] Unexpected end of data decoding unsigned integer Field: F" },
    { "UnsignedCutOff", readUnsigned<uint32>, "01", false, false,
        "error [ERR U03] End of file without stop bit decoding unsigned integer. Field: F" },
    { "SignedEmpty", readSigned<int32>, "", false, false,
        "error [ERR U03] Unexpected end of data decoding signedinteger Field: F" },
    { "SignedCutOff", readSigned<int32>, "01", false, false,
        "error [ERR D2] Unexpected EOF in signed integer field. Field: F" },
    { "NullableUnsignedNull", readNullable<uint32>, "80", false, false, "null" },
    { "NullableUnsignedZero", readNullable<uint32>, "81", false, false, "0" },
    { "NullableSignedNull", readNullable<int32>, "80", false, false, "null" },
    { "NullableSignedZero", readNullable<int32>, "81", false, false, "0" },
    { "NullableSignedMinusOneStays", readNullable<int32>, "FF", false, false, "-1" },
    { "NullableUInt8Max", readNullable<uchar>, "02 80", false, false, "255" },
    { "NullableUInt8PastMax", readNullable<uchar>, "02 81", false, false, D2_UNSIGNED_STOP },
    { "NullableUInt32Max", readNullable<uint32>, "10 00 00 00 80", false, false, "4294967295" },
    { "NullableUInt32PastMax", readNullable<uint32>, "10 00 00 00 81", false, false, D2_UNSIGNED_STOP },
    { "NullableUInt64Max", readNullable<uint64>, "02 00 00 00 00 00 00 00 00 80", false, false,
        "18446744073709551615" },
    { "NullableUInt64PastMax", readNullable<uint64>, "02 00 00 00 00 00 00 00 00 81", false, false, D2_UNSIGNED_STOP },
    { "NullableInt8Max", readNullable<int8>, "01 80", false, false, "127" },
    { "NullableInt8Min", readNullable<int8>, "7F 80", false, false, "-128" },
    { "NullableInt32Max", readNullable<int32>, "08 00 00 00 80", false, false, "2147483647" },
    { "NullableInt32PastMax", readNullable<int32>, "08 00 00 00 81", false, false, D2_SIGNED_STOP },
    { "NullableInt32BelowMin", readNullable<int32>, "77 7F 7F 7F FF", false, false, D2_SIGNED_STOP },
    { "NullableInt64Max", readNullable<int64>, "01 00 00 00 00 00 00 00 00 80", false, false, "9223372036854775807" },
    { "NullableInt64Min", readNullable<int64>, "7F 00 00 00 00 00 00 00 00 80", false, false, "-9223372036854775808" },
    { "NullableInt64PastMax", readNullable<int64>, "01 00 00 00 00 00 00 00 00 81", false, false, D2_SIGNED_STOP },
    { "NullableCutOff", readNullable<uint64>, "01", false, false,
        "error [ERR U03] End of file without stop bit decoding unsigned integer. Field: F" },
};

// Each case name becomes its test name, so names must be unique and use only letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Widths, StopBitInteger, ::testing::ValuesIn(CASES),
    [](const ::testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.name); });

// After an overflow the source stands just past the failing byte. The uint16 reader sees 01 00 00
// 80 reach 2^21 at the stop byte, leaving 81 82 unread. The int32 reader sees 08 00 00 00 80 reach
// 2^31 at the stop byte, leaving 81. Both hold for runs of 0, 1 and 2.
TEST(StopBitIntegerRuns, OverflowLeavesSourceAfterTheFailingByte)
{
    for (size_t run : { 0, 1, 2 }) {
        Codecs::Decoder context(emptyRegistry());
        codectest::ByteSource source(codectest::hex("01 00 00 80 81 82"), run);
        uint16 value = 0;
        EXPECT_THROW(
            FieldInstruction::decodeUnsignedInteger<uint16>(source, context, value, "F", false), EncodingError);
        EXPECT_EQ(source.unread(), 2u) << "run size " << run;
        codectest::ByteSource signedSource(codectest::hex("08 00 00 00 80 81"), run);
        int32 signedValue = 0;
        EXPECT_THROW(
            FieldInstruction::decodeSignedInteger<int32>(signedSource, context, signedValue, "F", false, false),
            EncodingError);
        EXPECT_EQ(signedSource.unread(), 1u) << "run size " << run;
    }
}

// Runs of two split the five-byte int32 maximum across three runs, and the 81 that follows must
// decode as 1.
TEST(StopBitIntegerRuns, ReadsAcrossRunBoundaries)
{
    Codecs::Decoder context(emptyRegistry());
    codectest::ByteSource source(codectest::hex("07 7F 7F 7F FF 81"), 2);
    int32 value = 0;
    FieldInstruction::decodeSignedInteger<int32>(source, context, value, "F", false, false);
    EXPECT_EQ(value, 2147483647);
    uint32 next = 0;
    FieldInstruction::decodeUnsignedInteger<uint32>(source, context, next, "F", false);
    EXPECT_EQ(next, 1u);
}

} // namespace
