/*
 * Table-driven tests of Decimal's printing, parsing and normalisation. Each row builds a Decimal,
 * calls one method, and compares the mantissa and exponent or the text of the thrown error. The
 * autoNormalize flag passed to the constructor decides whether parse moves trailing zeros into the
 * exponent. The tests also pin that the constructor and setters never normalise, that assignment
 * keeps the target's flag, and that a failing parse leaves the earlier value untouched.
 */
#include "Fast/Common/Decimal.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <string>

#include "Fast/Common/Exceptions.h"

namespace {
using Fast::Decimal;

struct PrintCase
{
    Fast::mantissa_t mantissa;
    int exponent;
    const char* text;
};

// These rows cover fixed notation up to fourteen significant digits and the switch to exponent
// notation for very small or large values: 1e-4 prints as 0.0001, but 1e-5 prints as 1e-05. An
// 18-digit mantissa is rounded to 14 digits, giving 1.2345678901235e+17, and zero prints as "0"
// whatever its exponent.
const PrintCase kPrintCases[] = {
    { 12345, -2, "123.45" },
    { 5, 0, "5" },
    { 1, 20, "1e+20" },
    { 0, -5, "0" },
    { 0, 100, "0" },
    { -15, -1, "-1.5" },
    { 1, -5, "1e-05" },
    { 1, -4, "0.0001" },
    { 12345678901234, 0, "12345678901234" },
    { 123456789012345678, 0, "1.2345678901235e+17" },
    { 1, 63, "1e+63" },
    { 1, -63, "1e-63" },
    // Outside the power table: computed in extended precision.
    { 1, -64, "1e-64" },
    { 1, 64, "1e+64" },
    { 3, 127, "3e+127" },
    { 7, -128, "7e-128" },
};

TEST(DecimalPrint, UsesFourteenSignificantDigits)
{
    for (const PrintCase& c : kPrintCases) {
        // The string starts non-empty, so the check proves that toString replaces the content
        // rather than appending to it.
        std::string out = "stale content";
        Decimal(c.mantissa, static_cast<Fast::exponent_t>(c.exponent), true).toString(out);
        EXPECT_EQ(out, c.text) << c.mantissa << "e" << c.exponent;
    }
}

struct ParseCase
{
    std::string text;
    bool autoNormalize;
    Fast::mantissa_t mantissa;
    int exponent;
};

const std::string kZeros20(20, '0');
const std::string kZeros200(200, '0');

// "100" becomes 1e2 with normalisation and 100e0 without. Surrounding whitespace is ignored, and
// both int64 extremes parse exactly.
const ParseCase kParseCases[] = {
    { "1.5", true, 15, -1 },
    { "-0.25", true, -25, -2 },
    { "+5", true, 5, 0 },
    { "100", true, 1, 2 },
    { "100", false, 100, 0 },
    { "  12.50  ", true, 125, -1 },
    { "\t12.50\n", false, 1250, -2 },
    { "0.000", true, 0, -3 },
    { ".5", true, 5, -1 },
    { "7.", true, 7, 0 },
    { "9223372036854775807", true, 9223372036854775807LL, 0 },
    { "-9223372036854775808", true, (-9223372036854775807LL - 1), 0 },
    // Too many digits for 64 bits: trailing zeros move into the exponent.
    { "1." + kZeros20, true, 1, 0 },
    { "1" + std::string(19, '0'), true, 1, 19 },
    { "1." + kZeros200, true, 1, 0 },
    { "-25" + std::string(30, '0'), true, -25, 30 },
};

TEST(DecimalParse, ValidTextGivesMantissaAndExponent)
{
    for (const ParseCase& c : kParseCases) {
        // Starting from 99e9 means a parse that left a field unset would show up as a mismatch.
        Decimal d(99, 9, c.autoNormalize);
        ASSERT_NO_THROW(d.parse(c.text)) << "'" << c.text << "'";
        EXPECT_EQ(d.getMantissa(), c.mantissa) << "'" << c.text << "'";
        EXPECT_EQ(d.getExponent(), c.exponent) << "'" << c.text << "'";
    }
}

struct RangeCase
{
    std::string text;
    bool autoNormalize;
    const char* error;
};

// "1" followed by 70 zeros needs exponent 70, and "0." with 70 zeros then "1" needs -71. Both lie
// outside the [-64, 64] range the normalise tests accept, so parse throws OverflowError whatever
// the flag. The message is compared character for character.
const RangeCase kRangeCases[] = {
    { "1" + std::string(70, '0'), true, "[ERR R1]Decimal Exponent overflow." },
    // Two hundred zeros must not wrap the 8-bit exponent into 1e-56.
    { "1" + kZeros200, true, "[ERR R1]Decimal Exponent overflow." },
    { "0." + std::string(70, '0') + "1", true, "[ERR R1]Decimal Exponent undeflow." },
    { "0." + std::string(70, '0') + "1", false, "[ERR R1]Decimal Exponent undeflow." },
    // 131 fraction characters would wrap the 8-bit exponent to 125.
    { "0." + std::string(130, '0') + "1", true, "[ERR R1]Decimal Exponent undeflow." },
};

TEST(DecimalParse, ExponentOutsideRangeThrowsR1)
{
    for (const RangeCase& c : kRangeCases) {
        Decimal d(42, 3, c.autoNormalize);
        try {
            d.parse(c.text);
            ADD_FAILURE() << "no error for " << c.text.size() << " characters";
        } catch (const Fast::OverflowError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(DecimalParse, LongDigitTextDoesNotWrapExponent)
{
    Decimal d(0, 0, true);
    EXPECT_THROW(d.parse("1" + kZeros200), Fast::OverflowError);
    // The throwing parse must leave both fields exactly as they were, here zero.
    EXPECT_EQ(d.getMantissa(), 0);
    EXPECT_EQ(d.getExponent(), 0);
}

struct BadTextCase
{
    std::string text;
    bool autoNormalize;
};

// None of these rows is a plain decimal: exponent notation, empty or blank text, a lone sign or
// point, two points, or an inner space. The last row has 21 digits, which fit 64 bits only by
// moving zeros into the exponent, so without normalisation it is rejected.
const BadTextCase kBadTexts[] = {
    { "1e5", true },
    { "", true },
    { ".", true },
    { "   ", true },
    { "1.2.3", true },
    { "abc", true },
    { "-", true },
    { "1 5", true },
    { "1e5", false },
    { "", false },
    // Without normalisation a text that does not fit throws instead of keeping a stale mantissa.
    { "1" + kZeros20, false },
};

TEST(DecimalParse, TextThatIsNoNumberThrowsAndKeepsValue)
{
    for (const BadTextCase& c : kBadTexts) {
        // Starting from 77e-3, every rejected text must leave that value in place.
        Decimal d(77, -3, c.autoNormalize);
        EXPECT_THROW(d.parse(c.text), boost::bad_lexical_cast) << "'" << c.text << "'";
        EXPECT_EQ(d.getMantissa(), 77) << "'" << c.text << "'";
        EXPECT_EQ(d.getExponent(), -3) << "'" << c.text << "'";
    }
}

struct NormalizeCase
{
    Fast::mantissa_t mantissa;
    int exponent;
    Fast::mantissa_t wantMantissa;
    int wantExponent;
};

// Trailing zeros are stripped only while the exponent stays within 64. 100e63 becomes 10e64 and
// stops there, because one more step would give 1e65. Zero keeps its exponent.
const NormalizeCase kNormalizeCases[] = {
    { 1000, 0, 1, 3 },
    { -1200, -2, -12, 0 },
    { 0, -3, 0, -3 },
    { 15, -1, 15, -1 },
    { 100, 63, 10, 64 }, // stops at the top of the range: still valid
    { 10, 64, 10, 64 },
    { 1, -64, 1, -64 },
};

TEST(DecimalNormalize, StripsTrailingZerosWithinRange)
{
    for (const NormalizeCase& c : kNormalizeCases) {
        Decimal d(c.mantissa, static_cast<Fast::exponent_t>(c.exponent), true);
        d.normalize(true);
        EXPECT_EQ(d.getMantissa(), c.wantMantissa) << c.mantissa << "e" << c.exponent;
        EXPECT_EQ(d.getExponent(), c.wantExponent) << c.mantissa << "e" << c.exponent;
    }
}

TEST(DecimalNormalize, ExponentOutsideRangeThrows)
{
    struct
    {
        Fast::mantissa_t mantissa;
        int exponent;
        const char* error;
    } const cases[] = {
        { 1, 65, "[ERR R1]Decimal Exponent overflow." },
        { 100, 65, "[ERR R1]Decimal Exponent overflow." },
        { 1, -65, "[ERR R1]Decimal Exponent undeflow." },
        { 0, -100, "[ERR R1]Decimal Exponent undeflow." },
    };
    // A value whose exponent is already outside [-64, 64] makes normalize throw, even a zero
    // mantissa at -100.
    for (const auto& c : cases) {
        Decimal d(c.mantissa, static_cast<Fast::exponent_t>(c.exponent), true);
        try {
            d.normalize(true);
            ADD_FAILURE() << c.mantissa << "e" << c.exponent;
        } catch (const Fast::OverflowError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(DecimalValue, AssignmentKeepsTargetNormalisationSetting)
{
    // Assignment copies mantissa and exponent but the target keeps its own autoNormalize false, so
    // "100" then parses to 100e0. The copy constructor instead takes the source's flag.
    Decimal target(0, 0, false);
    target = Decimal(100, 0, true);
    EXPECT_EQ(target.getMantissa(), 100);
    target.parse("100");
    EXPECT_EQ(target.getMantissa(), 100); // still not normalising
    EXPECT_EQ(target.getExponent(), 0);

    Decimal copy(Decimal(0, 0, false));
    copy.parse("100");
    EXPECT_EQ(copy.getMantissa(), 100); // the copy constructor took the setting along
}

TEST(DecimalValue, ConstructorDoesNotNormalise)
{
    // Even with autoNormalize true, neither the constructor nor the setters strip trailing zeros.
    Decimal d(1000, -2, true);
    EXPECT_EQ(d.getMantissa(), 1000);
    EXPECT_EQ(d.getExponent(), -2);
    d.setMantissa(-4);
    d.setExponent(7);
    EXPECT_EQ(d.getMantissa(), -4);
    EXPECT_EQ(d.getExponent(), 7);
}
} // namespace
