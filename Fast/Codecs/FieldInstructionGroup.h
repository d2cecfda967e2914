#pragma once
#include "Fast/Codecs/FieldInstruction.h"

namespace Fast {
namespace Codecs {

// A named block of fields, present or absent as a whole; merged into the enclosing
// builder when both have the same application type.
class FieldInstructionGroup final : public FieldInstruction
{
public:
    FieldInstructionGroup(const std::string& name, const std::string& fieldNamespace);
    FieldInstructionGroup();
    ~FieldInstructionGroup() override;

    void finalize(TemplateRegistry& registry) override;
    void setSegmentBody(const SegmentBodyPtr& segment) override;
    bool getSegmentBody(SegmentBodyCPtr& segment) const override;
    size_t fieldCount(const SegmentBody& parent) const override;
    void indexDictionaries(DictionaryIndexer& indexer, const std::string& dictionaryName, const std::string& typeName,
        const std::string& typeNamespace) override;
    void decodeNop(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    void interpretValue(const std::string& value) override;
    DecodeFunction decodeFunction() const override;
    bool alwaysReadsBytes() const override { return false; }

private:
    SegmentBodyPtr segmentBody_;
};

} // namespace Codecs
} // namespace Fast
