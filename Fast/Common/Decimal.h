#pragma once
#include <string>

#include "Fast/Common/Types.h"

namespace Fast {
// A FAST scaled number: mantissa x 10^exponent.
class Decimal
{
public:
    // Stores the three values as given; does not normalise.
    Decimal(mantissa_t mantissa = 0, exponent_t exponent = 0, bool autoNormalize = true)
        : mantissa_(mantissa)
        , exponent_(exponent)
        , autoNormalize_(autoNormalize)
    {}
    Decimal(const Decimal& other) = default;
    // Copies the value only; the target keeps its own normalisation setting.
    Decimal& operator=(const Decimal& other)
    {
        mantissa_ = other.mantissa_;
        exponent_ = other.exponent_;
        return *this;
    }
    ~Decimal() = default;

    mantissa_t getMantissa() const { return mantissa_; }
    exponent_t getExponent() const { return exponent_; }
    void setMantissa(mantissa_t mantissa) { mantissa_ = mantissa; }
    void setExponent(exponent_t exponent) { exponent_ = exponent; }

    // Replaces out with the value printed as "%.14g".
    void toString(std::string& out) const;

    // Sets the value from decimal text; boost::bad_lexical_cast for text that is no
    // number, Fast::OverflowError for an exponent outside -64..64.
    void parse(const std::string& text);

    // Strips trailing decimal zeros from the mantissa and checks the exponent range.
    void normalize(bool strict);

private:
    mantissa_t mantissa_;
    exponent_t exponent_;
    bool autoNormalize_;
};
} // namespace Fast
