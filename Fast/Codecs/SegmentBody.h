#pragma once
#include "Fast/Codecs/SchemaElement.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Fast {
namespace Messages {
class ValueMessageBuilder;
}
namespace Codecs {

class DataSource;
class PresenceMap;

// The ordered field instructions of a template, group or sequence, with its application
// type, dictionary name and (for a sequence) length instruction; after finalize it knows
// its presence-map bit count and field count.
class SegmentBody : public SchemaElement
{
public:
    // One field as the decoder walks it: resolved once at finalize, so decoding follows
    // plain pointers.
    using DecodeFunction = void (*)(
        const FieldInstruction&, DataSource&, PresenceMap&, Decoder&, Messages::ValueMessageBuilder&);
    struct Step
    {
        const FieldInstruction* instruction;
        const std::string* name;
        // The instruction's operation for its operator (FieldInstruction::decodeFunction).
        DecodeFunction decode;
    };

    explicit SegmentBody(size_t initialPresenceMapBits);
    ~SegmentBody() override;

    void finalize(TemplateRegistry& registry) override;
    void setApplicationType(const std::string& type, const std::string& ns) override;
    void addLengthInstruction(const FieldInstructionPtr& field) override;
    void addInstruction(const FieldInstructionPtr& field) override;
    virtual void setDictionaryName(const std::string& name);

    void allowLengthInstruction(bool mandatory);
    void indexDictionaries(DictionaryIndexer& indexer, const std::string& dictionaryName, const std::string& typeName,
        const std::string& typeNamespace);

    bool getLengthInstruction(FieldInstructionCPtr& value) const;
    // The same without a reference count, for the decoder; null when there is none.
    const FieldInstruction* lengthInstruction() const { return lengthInstruction_.get(); }
    const std::string& getApplicationType() const { return applicationType_; }
    const std::string& getApplicationNamespace() const { return applicationNamespace_; }
    const std::string& getDictionaryName() const { return dictionaryName_; }
    size_t getPresenceMapBitCount() const { return presenceMapBits_; }
    size_t getFieldCount() const { return fieldCount_; }
    // Fields a decoded message holds for this body, counted through static template
    // references, groups and sequences (FieldInstruction::expandedFieldCount).
    size_t getExpandedFieldCount() const { return expandedFieldCount_; }
    // Saturates instead of wrapping: references that fan out double a count at every level.
    static size_t addFieldCounts(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }
    size_t getInstructionCount() const { return instructions_.size(); }
    const FieldInstructionCPtr& getInstructionAt(size_t index) const { return instructions_[index]; }

    const std::vector<Step>& steps() const { return steps_; }
    // True when decoding the body always takes at least one byte (its presence map or a
    // field that always reads).
    bool alwaysReadsBytes() const { return alwaysReadsBytes_; }
    bool isFinalizing() const { return isFinalizing_; }
    bool isFinalized() const { return isFinalized_; }
    virtual bool isTemplate() const { return false; }

private:
    std::string applicationType_;
    std::string applicationNamespace_;
    std::string dictionaryName_;
    bool isFinalizing_ = false;
    bool isFinalized_ = false;
    size_t presenceMapBits_;
    size_t fieldCount_ = 0;
    size_t expandedFieldCount_ = 0;
    size_t initialPresenceMapBits_;
    std::vector<FieldInstructionPtr> mutableInstructions_;
    std::vector<FieldInstructionCPtr> instructions_;
    bool allowLengthInstruction_ = false;
    bool sequenceMandatory_ = true;
    FieldInstructionPtr lengthInstruction_;
    std::vector<Step> steps_;
    bool alwaysReadsBytes_ = false;
};

} // namespace Codecs
} // namespace Fast
