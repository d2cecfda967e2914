#pragma once
#include "Fast/Codecs/FieldInstruction.h"
#include "Fast/Common/Decimal.h"

namespace Fast {
namespace Codecs {

// A decimal field, either in one piece (exponent and mantissa share the operator and one
// dictionary entry) or as separate exponent and mantissa instructions.
class FieldInstructionDecimal final : public FieldInstruction
{
public:
    FieldInstructionDecimal(const std::string& name, const std::string& fieldNamespace);
    FieldInstructionDecimal();
    ~FieldInstructionDecimal() override;

    void finalize(TemplateRegistry& registry) override;
    void setMantissaInstruction(const FieldInstructionPtr& field) override;
    void getMantissaInstruction(FieldInstructionCPtr& field) const override;
    void setExponentInstruction(const FieldInstructionPtr& field) override;
    void getExponentInstruction(FieldInstructionCPtr& field) const override;
    void setPresence(bool mandatory) override;
    void indexDictionaries(DictionaryIndexer& indexer, const std::string& dictionaryName, const std::string& typeName,
        const std::string& typeNamespace) override;

    void decodeNop(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    void decodeConstant(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    void decodeDefault(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    using FieldInstruction::decodeCopy;
    void decodeCopy(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    void decodeDelta(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    void interpretValue(const std::string& value) override;
    DecodeFunction decodeFunction() const override;
    bool alwaysReadsBytes() const override;

    const Decimal& getInitialValue() const { return initialValue_; }
    bool hasInitialValue() const { return initialValueIsSet_; }

private:
    // The delta operation for everything but two short deltas in the current run.
    [[gnu::noinline]] void deltaFully(DataSource& source, Decoder& decoder, Builder& builder) const;
    void applyDelta(int64 exponentDelta, int64 mantissaDelta, Decoder& decoder, Builder& builder) const;
    // Single-field form; false when an optional field is null.
    bool readDecimal(DataSource& source, Decoder& decoder, mantissa_t& mantissa, exponent_t& exponent) const;

    bool initialValueIsSet_ = false;
    exponent_t initialExponent_ = 0;
    mantissa_t initialMantissa_ = 0;
    Decimal initialValue_ { 0, 0, true };
    FieldInstructionPtr mantissaInstruction_;
    FieldInstructionPtr exponentInstruction_;
    // Their operations, resolved at finalize as the decoder's walk resolves every field's
    // (through their operators before).
    DecodeFunction mantissaDecode_ = &decodeThroughOperator;
    DecodeFunction exponentDecode_ = &decodeThroughOperator;
};

} // namespace Codecs
} // namespace Fast
