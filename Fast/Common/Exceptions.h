#pragma once
// The exception types of the FAST library; each carries one fixed message text.
#include <stdexcept>
#include <string>

namespace Fast {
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
