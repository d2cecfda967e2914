#pragma once
#include "Fast/Codecs/FieldInstruction.h"

namespace Fast {
namespace Codecs {

// A counted repetition of a block of fields; the count comes from its length field, or
// from an implicit unsigned integer when the template gives none.
class FieldInstructionSequence final : public FieldInstruction
{
public:
    FieldInstructionSequence(const std::string& name, const std::string& fieldNamespace);
    FieldInstructionSequence();
    ~FieldInstructionSequence() override;

    void finalize(TemplateRegistry& registry) override;
    void setSegmentBody(const SegmentBodyPtr& segment) override;
    bool getSegmentBody(SegmentBodyCPtr& segment) const override;
    void indexDictionaries(DictionaryIndexer& indexer, const std::string& dictionaryName, const std::string& typeName,
        const std::string& typeNamespace) override;
    void decodeNop(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    void interpretValue(const std::string& value) override;
    DecodeFunction decodeFunction() const override;
    bool alwaysReadsBytes() const override { return false; }

    // The length used when the template gives none: owned here so that decoded sequences
    // can refer to its identity for as long as the registry lives. Named after the
    // sequence with "Length" appended. Empty before finalize and when a length element exists.
    const FieldInstructionCPtr& getImplicitLength() const { return implicitLength_; }

private:
    SegmentBodyPtr segmentBody_;
    FieldInstructionCPtr implicitLength_;
    // The operation of the length, given or implicit, resolved at finalize (through its
    // operator before).
    DecodeFunction lengthDecode_ = &decodeThroughOperator;
};

} // namespace Codecs
} // namespace Fast
