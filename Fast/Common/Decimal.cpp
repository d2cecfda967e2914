/*
 * Parses decimal text into a mantissa and a base-ten exponent and prints values through a double.
 * Trailing zeros of the mantissa can be moved into the exponent. Exponents stay within -64..64.
 * Intermediate exponents are held in long long, so out-of-range results throw OverflowError
 * instead of wrapping.
 */
#include "Fast/Common/Decimal.h"

#include <array>
#include <boost/algorithm/string/trim.hpp>
#include <boost/lexical_cast.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Fast/Common/Exceptions.h"

namespace Fast {
namespace {
constexpr int TABLE_LIMIT = 63;
constexpr long long MAX_EXPONENT = 64;
constexpr long long MIN_EXPONENT = -64;

// Nearest doubles to 1e-63 .. 1e63, so printing needs no power computation.
const std::array<double, 2 * TABLE_LIMIT + 1>& powersOfTen()
{
    // Each entry is parsed from its decimal text, so it is the correctly rounded double rather
    // than the result of repeated multiplication.
    static const std::array<double, 2 * TABLE_LIMIT + 1> table = [] {
        std::array<double, 2 * TABLE_LIMIT + 1> powers {};
        for (int e = -TABLE_LIMIT; e <= TABLE_LIMIT; ++e) {
            const std::string text = "1e" + std::to_string(e);
            powers[static_cast<size_t>(e + TABLE_LIMIT)] = std::strtod(text.c_str(), nullptr);
        }
        return powers;
    }();
    return table;
}

// Strips trailing zeros and checks the range on an exponent wide enough not to wrap.
void normalizeWide(mantissa_t& mantissa, long long& exponent)
{
    // Example: mantissa 1200 with exponent -2 becomes 12 with exponent 0. A zero mantissa is left
    // as it is.
    while (mantissa != 0 && mantissa % 10 == 0) {
        // At exactly 64 no more zeros can move. The value is in range, so the range checks are
        // skipped.
        if (exponent == MAX_EXPONENT) {
            return;
        }
        if (exponent > MAX_EXPONENT) {
            break;
        }
        mantissa /= 10;
        ++exponent;
    }
    if (exponent > MAX_EXPONENT) {
        throw OverflowError(std::string(ErrorCode::R1) + "Decimal Exponent overflow.");
    }
    if (exponent < MIN_EXPONENT) {
        throw OverflowError(std::string(ErrorCode::R1) + "Decimal Exponent undeflow.");
    }
}
} // namespace

void Decimal::toString(std::string& out) const
{
    double value = static_cast<double>(mantissa_);
    // Example: mantissa 125 with exponent -1 multiplies by the 1e-1 entry and prints "12.5".
    // Exponents outside ±63 fall back to a long double power.
    if (exponent_ >= -TABLE_LIMIT && exponent_ <= TABLE_LIMIT) {
        value *= powersOfTen()[static_cast<size_t>(exponent_ + TABLE_LIMIT)];
    } else {
        const long double scaled = std::pow(10.0L, static_cast<long double>(exponent_))
            * static_cast<long double>(value);
        value = static_cast<double>(scaled);
    }
    char text[64];
    // %.14g with at most 14 significant digits always fits in the 64-byte buffer.
    const int length = std::snprintf(text, sizeof(text), "%.14g", value);
    out.assign(text, static_cast<size_t>(length));
}

void Decimal::parse(const std::string& text)
{
    const std::string trimmed = boost::algorithm::trim_copy(text);
    std::string digits;
    long long exponent = 0;
    const std::string::size_type point = trimmed.find('.');
    if (point == std::string::npos) {
        digits = trimmed;
    } else {
        digits = trimmed.substr(0, point);
        digits.append(trimmed, point + 1, std::string::npos);
        // The exponent is minus the count of digits after the point. For example, "12.50" gives
        // digits "1250" and exponent -2.
        exponent = -static_cast<long long>(trimmed.size() - point - 1);
    }

    mantissa_t mantissa = 0;
    try {
        mantissa = boost::lexical_cast<mantissa_t>(digits);
    } catch (const boost::bad_lexical_cast&) {
        // Without auto-normalisation, text that does not fit, or that is not a number, throws as
        // it is.
        if (!autoNormalize_) {
            throw;
        }
        // Too many digits for 64 bits: trailing zeros move into the exponent.
        const std::string::size_type last = digits.find_last_not_of('0');
        // Digits with no non-zero digit, such as empty text, cannot be shortened, so the error is
        // rethrown.
        if (last == std::string::npos) {
            throw;
        }
        // Example: "1230000…0" too long for the mantissa loses its trailing zeros, and the
        // exponent grows by the number of zeros removed. Non-numeric text still throws on the
        // retry.
        exponent += static_cast<long long>(digits.size() - 1 - last);
        digits.resize(last + 1);
        mantissa = boost::lexical_cast<mantissa_t>(digits);
    }

    if (autoNormalize_) {
        // With auto-normalisation, "12.50" ends as 125 with exponent -1.
        normalizeWide(mantissa, exponent);
    } else if (exponent < MIN_EXPONENT) {
        throw OverflowError(std::string(ErrorCode::R1) + "Decimal Exponent undeflow.");
    } else if (exponent > MAX_EXPONENT) {
        throw OverflowError(std::string(ErrorCode::R1) + "Decimal Exponent overflow.");
    }
    mantissa_ = mantissa;
    exponent_ = static_cast<exponent_t>(exponent);
}

void Decimal::normalize(bool /*strict*/)
{
    mantissa_t mantissa = mantissa_;
    long long exponent = exponent_;
    // Uses the same zero stripping and range checks as parse.
    normalizeWide(mantissa, exponent);
    mantissa_ = mantissa;
    exponent_ = static_cast<exponent_t>(exponent);
}
} // namespace Fast
