#pragma once
// The exception types of the FAST library; each carries one fixed message text. Coded errors
// start their text with one of the codes below.
#include <stdexcept>
#include <string>

namespace Fast {
// The codes of the library's coded errors, each with what it reports. A code is written with
// its brackets and followed by a blank and the message (R1 by the message at once).
namespace ErrorCode {
// While the templates are loaded:
// the templates file cannot be read, or holds an unknown tag, a missing or invalid attribute
// or an element outside a template
inline constexpr char S1[] = "[ERR S1]";
// an initial value that does not fit the field's integer type
inline constexpr char D1[] = "[ERR D1]";
// a value given to a group instruction
inline constexpr char U11[] = "[ERR U11]";

// While a message is decoded:
// an operator that the field's type does not support
inline constexpr char S2[] = "[ERR S2]";
// an integer too large for its field's type, or a signed integer cut off by the end of data
inline constexpr char D2[] = "[ERR D2]";
// a mandatory integer, decimal or string field whose default, copy or increment operator has
// no value to give
inline constexpr char D5[] = "[ERR D5]";
// a mandatory copy field with no value to give
inline constexpr char D6[] = "[ERR D6]";
// a string delta that removes more bytes than the previous value holds
inline constexpr char D7[] = "[ERR D7]";
// a template identifier or template reference that names no template (a static reference
// already when the templates are loaded)
inline constexpr char D9[] = "[ERR D9]";
// a decimal exponent out of range
inline constexpr char R1[] = "[ERR R1]";
// the data ends inside a value or a presence map
inline constexpr char U03[] = "[ERR U03]";
// a sequence instruction without a body
inline constexpr char U07[] = "[ERR U07]";
// a group instruction without a body (the code is written with a closing brace)
inline constexpr char U08[] = "[ERR U08}";
// groups, sequences and template references nested more than 32 levels deep
inline constexpr char U20[] = "[ERR U20]";
// a sequence length greater than the data left could hold
inline constexpr char U21[] = "[ERR U21]";
// a copy or increment operator with a specific presence map bit on a type without one
inline constexpr char U93[] = "[ERR U93]";
} // namespace ErrorCode

// Misuse of a library interface: category + ": " + text.
class UsageError : public std::invalid_argument
{
public:
    UsageError(const char* category, const char* text)
        : std::invalid_argument(std::string(category) + ": " + text)
    {}
};

// A typed value was asked of a field that carries none.
class FieldNotPresent : public std::invalid_argument
{
public:
    explicit FieldNotPresent(const std::string& text)
        : std::invalid_argument(text)
    {}
};

// A decimal exponent out of range.
class OverflowError : public std::overflow_error
{
public:
    explicit OverflowError(const std::string& text)
        : std::overflow_error(text)
    {}
};

// Errors of the templates file and of template structure.
class TemplateDefinitionError : public std::runtime_error
{
public:
    explicit TemplateDefinitionError(const std::string& text)
        : std::runtime_error(text)
    {}
};

// Coded decoding errors.
class EncodingError : public std::runtime_error
{
public:
    explicit EncodingError(const std::string& text)
        : std::runtime_error(text)
    {}
};

// A field value read as a kind it is not.
class UnsupportedConversion : public std::domain_error
{
public:
    UnsupportedConversion(const std::string& from, const std::string& to)
        : std::domain_error(from + " cannot be converted to " + to)
    {}
};
} // namespace Fast
