/*
 * Tests a builder that keeps a single decoded value. Each addValue call records the identity's
 * address, stores the value in a signed, unsigned, decimal or string slot, and sets valueKind_ to
 * that slot's code, replacing whatever an earlier call stored. Message-level calls are accepted:
 * they return the builder itself or true, and ignoreMessage marks the value with its own code.
 * Every sequence and group call throws a usage error. The tests read the public data members
 * directly.
 */
#include "Fast/Messages/SingleValueBuilder.h"

#include <gtest/gtest.h>

#include <functional>

#include "Fast/Common/Exceptions.h"

namespace {
using namespace Fast::Messages;
using Fast::ValueType;

// This constant has namespace scope, so the address stored in identity_ stays valid for every
// test.
const FieldIdentity kLength("NoMDEntries", "", "268");

TEST(SingleValueBuilder, FreshBuilderHoldsNothing)
{
    // Before any value arrives, the kind is 1, both numeric slots hold zero and no identity is
    // held.
    SingleValueBuilder<unsigned int> builder;
    EXPECT_EQ(builder.valueKind_, 1);
    EXPECT_EQ(builder.unsignedValue_, 0u);
    EXPECT_EQ(builder.signedValue_, 0);
    EXPECT_EQ(builder.identity_, nullptr);
    EXPECT_EQ(builder.getApplicationType(), "singlevalue");
    EXPECT_EQ(builder.getApplicationTypeNs(), "");
}

TEST(SingleValueBuilder, LengthIsHeldAsUnsigned)
{
    SingleValueBuilder<unsigned int> builder;
    // A LENGTH value passed as uint32 lands in the unsigned slot with kind 4, the same code that
    // UINT8 gets below.
    builder.addValue(kLength, ValueType::LENGTH, Fast::uint32(5));
    EXPECT_EQ(builder.valueKind_, 4);
    EXPECT_EQ(builder.unsignedValue_, 5u);
    EXPECT_EQ(builder.identity_, &kLength);
}

TEST(SingleValueBuilder, MantissaKeepsAllSixtyFourBits)
{
    SingleValueBuilder<Fast::int64> builder;
    // -(2^62) - 3 needs all 64 bits, so any narrowing of the signed slot would show up as a
    // mismatch here.
    const Fast::int64 big = -(Fast::int64(1) << 62) - 3;
    builder.addValue(kLength, ValueType::MANTISSA, big);
    EXPECT_EQ(builder.valueKind_, 2);
    EXPECT_EQ(builder.signedValue_, big);
}

TEST(SingleValueBuilder, EachOverloadSetsItsKindAndLaterOnesOverwrite)
{
    // One builder receives several kinds in turn. Only the most recent value is checked, and each
    // call's kind code replaces the previous one.
    SingleValueBuilder<int> builder;
    builder.addValue(kLength, ValueType::INT8, Fast::int8(-3));
    EXPECT_EQ(builder.valueKind_, 2);
    EXPECT_EQ(builder.signedValue_, -3);
    builder.addValue(kLength, ValueType::UINT8, Fast::uchar(250));
    EXPECT_EQ(builder.valueKind_, 4);
    EXPECT_EQ(builder.unsignedValue_, 250u);
    builder.addValue(kLength, ValueType::UINT64, ~Fast::uint64(0));
    // An all-ones 64-bit value comes back unchanged, which shows the unsigned slot holds 64 bits.
    EXPECT_EQ(builder.unsignedValue_, ~Fast::uint64(0));
    builder.addValue(kLength, ValueType::INT16, Fast::int16(-300));
    EXPECT_EQ(builder.signedValue_, -300);
    // A decimal is split into mantissa and exponent: 1.29 is stored as 129 in the signed slot and
    // -2 in decimalExponent_, with kind 8.
    builder.addValue(kLength, ValueType::DECIMAL, Fast::Decimal(129, -2));
    EXPECT_EQ(builder.valueKind_, 8);
    EXPECT_EQ(builder.signedValue_, 129);
    EXPECT_EQ(builder.decimalExponent_, -2);
    const Fast::uchar bytes[] = { 'o', 'k' };
    // A string value is given as a pointer and a byte count. Two bytes give "ok" with kind 16.
    builder.addValue(kLength, ValueType::ASCII, bytes, 2);
    EXPECT_EQ(builder.valueKind_, 16);
    EXPECT_STREQ(builder.stringValue_.c_str(), "ok");
}

TEST(SingleValueBuilder, MessageCallsAreAcceptedAndIgnoreMarksTheValue)
{
    SingleValueBuilder<int> builder;
    // startMessage returns the builder itself, and endMessage and ignoreMessage return true.
    // ignoreMessage also sets kind 64. wantLog is false even at fatal level, while the log and
    // error-report calls all return true.
    EXPECT_EQ(&builder.startMessage("T", "", 1), &builder);
    EXPECT_TRUE(builder.endMessage(1, builder));
    EXPECT_TRUE(builder.ignoreMessage(builder));
    EXPECT_EQ(builder.valueKind_, 64);
    EXPECT_FALSE(builder.wantLog(Fast::Common::Logger::QF_LOG_FATAL));
    EXPECT_TRUE(builder.logMessage(0, "x"));
    EXPECT_TRUE(builder.reportDecodingError("x"));
    EXPECT_TRUE(builder.reportCommunicationError("x"));
}

TEST(SingleValueBuilder, StructureCallsThrowUsageErrors)
{
    SingleValueBuilder<unsigned int> b;
    const struct
    {
        std::function<void()> call;
        const char* error;
    } cases[] = {
        { [&] { b.startSequence(kLength, "", "", 0, kLength, 0); },
            "Coding Error: SingleValueBuilder does not support start sequence." },
        { [&] { b.endSequence(kLength, b); }, "Coding Error: SingleValueBuilder does not support end sequence." },
        { [&] { b.startSequenceEntry("", "", 0); },
            "Coding Error: SingleValueBuilder does not support start sequence entry." },
        { [&] { b.endSequenceEntry(b); }, "Coding Error: SingleValueBuilder does not support end sequence entry." },
        { [&] { b.startGroup(kLength, "", "", 0); }, "Coding Error: SingleValueBuilder does not support start group." },
        { [&] { b.endGroup(kLength, b); }, "Coding Error: SingleValueBuilder does not support end group." },
    };
    // A call that returns normally records a failure that names the expected message. An exception
    // that is not a UsageError escapes the try and fails the test.
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const Fast::UsageError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}
} // namespace
