/*
 * A ValueMessageBuilder that records one scalar value from a nested decode instead of building a
 * message. Each addValue overload stores the field's identity, the value and a ValueKind tag:
 * integers are widened to int64 or uint64, a decimal is split into mantissa and exponent, and a
 * string is copied. A later value overwrites an earlier one. startMessage hands back the builder
 * itself, so the nested message's values land here too. Every group and sequence callback throws
 * UsageError, and logging is switched off.
 */
#pragma once
#include <string>

#include "Fast/Common/Exceptions.h"
#include "Fast/Common/StringBuffer.h"
#include "Fast/Messages/ValueMessageBuilder.h"

namespace Fast {
namespace Messages {
// Captures the one value of a nested decode (a decimal's exponent or mantissa, a
// sequence's length). The caller reads the public members directly; the values are
// 64 bits wide whatever INTEGER_TYPE is.
template <typename INTEGER_TYPE>
class SingleValueBuilder : public ValueMessageBuilder
{
public:
    // Tags for valueKind_, which holds exactly one of them at a time; the caller reads it to know
    // which value member is meaningful.
    enum ValueKind {
        VALUE_NONE = 1,
        VALUE_SIGNED = 2,
        VALUE_UNSIGNED = 4,
        VALUE_DECIMAL = 8,
        VALUE_STRING = 16,
        VALUE_IGNORED = 64
    };

    SingleValueBuilder() = default;

    // Logging is never wanted, and every log or error report returns true without recording
    // anything.
    bool wantLog(LogLevel) override { return false; }
    bool logMessage(LogLevel, const std::string&) override { return true; }
    bool reportDecodingError(const std::string&) override { return true; }
    bool reportCommunicationError(const std::string&) override { return true; }

    const std::string& getApplicationType() const override
    {
        static const std::string type("singlevalue");
        return type;
    }
    const std::string& getApplicationTypeNs() const override
    {
        static const std::string none;
        return none;
    }

    // Each signed overload funnels into setSigned and each unsigned one into setUnsigned, so the
    // width of the wire type does not matter to the caller.
    void addValue(const FieldIdentity& identity, ValueType::Type, const int64 value) override
    {
        setSigned(identity, value);
    }
    void addValue(const FieldIdentity& identity, ValueType::Type, const uint64 value) override
    {
        setUnsigned(identity, value);
    }
    void addValue(const FieldIdentity& identity, ValueType::Type, const int32 value) override
    {
        setSigned(identity, value);
    }
    void addValue(const FieldIdentity& identity, ValueType::Type, const uint32 value) override
    {
        setUnsigned(identity, value);
    }
    void addValue(const FieldIdentity& identity, ValueType::Type, const int16 value) override
    {
        setSigned(identity, value);
    }
    void addValue(const FieldIdentity& identity, ValueType::Type, const uint16 value) override
    {
        setUnsigned(identity, value);
    }
    void addValue(const FieldIdentity& identity, ValueType::Type, const int8 value) override
    {
        setSigned(identity, value);
    }
    void addValue(const FieldIdentity& identity, ValueType::Type, const uchar value) override
    {
        setUnsigned(identity, value);
    }
    // The mantissa goes into signedValue_ and the exponent into decimalExponent_; for example, a
    // Decimal with mantissa 125 and exponent -2 leaves 125 and -2.
    void addValue(const FieldIdentity& identity, ValueType::Type, const Decimal& value) override
    {
        identity_ = &identity;
        signedValue_ = value.getMantissa();
        decimalExponent_ = value.getExponent();
        valueKind_ = VALUE_DECIMAL;
    }
    // The bytes are copied into stringValue_, so they stay readable after the decoder's buffer
    // moves on.
    void addValue(const FieldIdentity& identity, ValueType::Type, const uchar* value, size_t length) override
    {
        identity_ = &identity;
        stringValue_.assign(value, length);
        valueKind_ = VALUE_STRING;
    }

    // Returns itself, so the nested message's fields are added to this same builder.
    ValueMessageBuilder& startMessage(const std::string&, const std::string&, size_t) override { return *this; }
    bool endMessage(template_id_t, ValueMessageBuilder&) override { return true; }
    // Marks the capture as ignored, letting the caller tell a skipped message from one that
    // carried no value.
    bool ignoreMessage(ValueMessageBuilder&) override
    {
        valueKind_ = VALUE_IGNORED;
        return true;
    }

    // Only scalar values can be captured, so any group or sequence structure in the nested decode
    // is reported as a usage error.
    ValueMessageBuilder& startSequence(
        const FieldIdentity&, const std::string&, const std::string&, size_t, const FieldIdentity&, size_t) override
    {
        throw UsageError("Coding Error", "SingleValueBuilder does not support start sequence.");
    }
    void endSequence(const FieldIdentity&, ValueMessageBuilder&) override
    {
        throw UsageError("Coding Error", "SingleValueBuilder does not support end sequence.");
    }
    ValueMessageBuilder& startSequenceEntry(const std::string&, const std::string&, size_t) override
    {
        throw UsageError("Coding Error", "SingleValueBuilder does not support start sequence entry.");
    }
    void endSequenceEntry(ValueMessageBuilder&) override
    {
        throw UsageError("Coding Error", "SingleValueBuilder does not support end sequence entry.");
    }
    ValueMessageBuilder& startGroup(const FieldIdentity&, const std::string&, const std::string&, size_t) override
    {
        throw UsageError("Coding Error", "SingleValueBuilder does not support start group.");
    }
    void endGroup(const FieldIdentity&, ValueMessageBuilder&) override
    {
        throw UsageError("Coding Error", "SingleValueBuilder does not support end group.");
    }

    // Public so the caller reads the result directly; members not matching valueKind_ keep
    // whatever an earlier value left in them, since nothing clears them.
    int valueKind_ = VALUE_NONE;
    uint64 unsignedValue_ = 0;
    int64 signedValue_ = 0;
    int8 decimalExponent_ = 0;
    StringBuffer stringValue_;
    const FieldIdentity* identity_ = nullptr;

private:
    void setSigned(const FieldIdentity& identity, int64 value)
    {
        identity_ = &identity;
        signedValue_ = value;
        valueKind_ = VALUE_SIGNED;
    }
    void setUnsigned(const FieldIdentity& identity, uint64 value)
    {
        identity_ = &identity;
        unsignedValue_ = value;
        valueKind_ = VALUE_UNSIGNED;
    }
};
} // namespace Messages
} // namespace Fast
