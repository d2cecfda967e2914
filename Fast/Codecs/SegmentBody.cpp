/*
 * Builds and finalizes a body of field instructions: they are added in order while templates are
 * read, finalize resolves them, sums their presence-map bits and field counts and records one
 * decode step each, and indexDictionaries hands each instruction the dictionary and application
 * type it inherits.
 */
#include "Fast/Codecs/SegmentBody.h"
#include "Fast/Codecs/FieldInstruction.h"
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Common/Exceptions.h"

namespace Fast {
namespace Codecs {

// The starting bit count is kept apart so finalize can count again from it; Template passes 1.
SegmentBody::SegmentBody(size_t initialPresenceMapBits)
    : presenceMapBits_(initialPresenceMapBits)
    , initialPresenceMapBits_(initialPresenceMapBits)
{}

SegmentBody::~SegmentBody() = default;

void SegmentBody::setDictionaryName(const std::string& name)
{
    dictionaryName_ = name;
}

void SegmentBody::allowLengthInstruction(bool mandatory)
{
    allowLengthInstruction_ = true;
    sequenceMandatory_ = mandatory;
}

void SegmentBody::setApplicationType(const std::string& type, const std::string& ns)
{
    if (type == applicationType_) {
        return;
    }
    // Only instructions that inherited the old type follow the change: one with no type or with
    // the old one is updated, one with a type of its own keeps it.
    for (const auto& instruction : mutableInstructions_) {
        const std::string& qualified = instruction->getQualifiedApplicationType();
        if (qualified.empty() || qualified == applicationType_) {
            instruction->setApplicationType(type, ns);
        }
    }
    applicationType_ = type;
    applicationNamespace_ = ns;
}

void SegmentBody::addInstruction(const FieldInstructionPtr& field)
{
    // A field with no type of its own takes the body's current one, so a later setApplicationType
    // keeps it in step.
    if (field->getQualifiedApplicationType().empty()) {
        field->setApplicationType(applicationType_, applicationNamespace_);
    }
    mutableInstructions_.push_back(field);
    instructions_.push_back(field);
}

void SegmentBody::addLengthInstruction(const FieldInstructionPtr& field)
{
    if (!allowLengthInstruction_) {
        throw TemplateDefinitionError("<length> element not allowed in this context.");
    }
    if (!instructions_.empty()) {
        throw TemplateDefinitionError("<length> element must be first in context.");
    }
    if (lengthInstruction_) {
        throw TemplateDefinitionError("Only one <length> element may appear in context.");
    }
    // A mandatory length takes on the presence of its sequence, so an optional sequence has an
    // optional length; an optional length stays optional.
    if (field->isMandatory()) {
        field->setPresence(sequenceMandatory_);
    }
    lengthInstruction_ = field;
}

bool SegmentBody::getLengthInstruction(FieldInstructionCPtr& value) const
{
    value = lengthInstruction_;
    return static_cast<bool>(lengthInstruction_);
}

void SegmentBody::finalize(TemplateRegistry& registry)
{
    // A body reached again while it is still being finalized, through a recursive reference,
    // returns at once with its counts as they stand, which ends the recursion.
    if (isFinalizing_ || isFinalized_) {
        return;
    }
    isFinalizing_ = true;
    registry.beginFinalizing(*this);
    if (lengthInstruction_) {
        lengthInstruction_->finalize(registry);
    }
    presenceMapBits_ = initialPresenceMapBits_;
    fieldCount_ = 0;
    expandedFieldCount_ = 0;
    // Instructions that cannot recurse are counted in the first pass and possibly recursive ones
    // in the second, so the other instructions' counts are already in place when a reference leads
    // back into this body.
    for (int pass = 0; pass < 2; ++pass) {
        bool recursive = pass == 1;
        for (const auto& instruction : mutableInstructions_) {
            if (instruction->isPossiblyRecursive() != recursive) {
                continue;
            }
            instruction->finalize(registry);
            presenceMapBits_ += instruction->getPresenceMapBitCount();
            fieldCount_ += instruction->fieldCount(*this);
            expandedFieldCount_ = addFieldCounts(expandedFieldCount_, instruction->expandedFieldCount());
        }
    }
    steps_.clear();
    alwaysReadsBytes_ = presenceMapBits_ > 0;
    // Steps follow the order the instructions were added, not the pass order, as the decoder walks
    // fields in that order.
    for (const auto& instruction : mutableInstructions_) {
        steps_.push_back(
            Step { instruction.get(), &instruction->getIdentity().getName(), instruction->decodeFunction() });
        alwaysReadsBytes_ = alwaysReadsBytes_ || instruction->alwaysReadsBytes();
    }
    registry.endFinalizing();
    isFinalizing_ = false;
    isFinalized_ = true;
}

void SegmentBody::indexDictionaries(DictionaryIndexer& indexer, const std::string& dictionaryName,
    const std::string& typeName, const std::string& typeNamespace)
{
    // An own dictionary name or application type overrides the one passed down from the enclosing
    // body; a type and its namespace are always taken together.
    const std::string& dictionary = dictionaryName_.empty() ? dictionaryName : dictionaryName_;
    const bool ownType = !applicationType_.empty();
    const std::string& type = ownType ? applicationType_ : typeName;
    const std::string& ns = ownType ? applicationNamespace_ : typeNamespace;
    if (lengthInstruction_) {
        lengthInstruction_->indexDictionaries(indexer, dictionary, type, ns);
    }
    for (const auto& instruction : mutableInstructions_) {
        instruction->indexDictionaries(indexer, dictionary, type, ns);
    }
}

} // namespace Codecs
} // namespace Fast
