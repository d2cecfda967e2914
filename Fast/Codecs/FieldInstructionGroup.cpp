/*
 * Decodes a group instruction, which holds a segment body of fields and has no value of its own.
 * An optional group takes one presence map bit, and when that bit is clear nothing is read. When
 * present, the body's fields are decoded in one of two ways. If the body's application type
 * differs from the builder's, they go into a nested group builder, which is then handed back to
 * the enclosing builder. If the types match, the fields go straight into the enclosing builder.
 * fieldCount follows the same split, so the space the parent sets aside matches what decodeNop
 * delivers.
 */
#include "Fast/Codecs/FieldInstructionGroup.h"
#include "Fast/Codecs/Decoder.h"
#include "Fast/Codecs/PresenceMap.h"
#include "Fast/Codecs/SegmentBody.h"
#include "Fast/Messages/ValueMessageBuilder.h"

namespace Fast {
namespace Codecs {

FieldInstructionGroup::FieldInstructionGroup(const std::string& name, const std::string& fieldNamespace)
    : FieldInstruction(name, fieldNamespace)
{}

FieldInstructionGroup::FieldInstructionGroup() = default;
FieldInstructionGroup::~FieldInstructionGroup() = default;

void FieldInstructionGroup::setSegmentBody(const SegmentBodyPtr& segment)
{
    segmentBody_ = segment;
}

bool FieldInstructionGroup::getSegmentBody(SegmentBodyCPtr& segment) const
{
    segment = segmentBody_;
    return static_cast<bool>(segmentBody_);
}

size_t FieldInstructionGroup::fieldCount(const SegmentBody& parent) const
{
    // A body with a different application type becomes one nested field in the parent, and so does
    // a missing body. A body with the same type is merged into the parent, so each of its fields
    // counts there.
    if (!segmentBody_ || parent.getApplicationType() != segmentBody_->getApplicationType()) {
        return 1;
    }
    return segmentBody_->getFieldCount();
}

void FieldInstructionGroup::finalize(TemplateRegistry& registry)
{
    // The body is finalized first, then the group's own operator through the base class.
    if (segmentBody_) {
        segmentBody_->finalize(registry);
    }
    FieldInstruction::finalize(registry);
    // This runs after the base finalize, so whatever that leaves, an optional group ends with
    // exactly one presence map bit: the one decodeNop checks.
    if (!mandatory_) {
        presenceMapBits_ = 1;
    }
}

void FieldInstructionGroup::indexDictionaries(DictionaryIndexer& indexer, const std::string& dictionaryName,
    const std::string& typeName, const std::string& typeNamespace)
{
    // A group has no dictionary entry of its own; only the fields in its body are indexed.
    if (segmentBody_) {
        segmentBody_->indexDictionaries(indexer, dictionaryName, typeName, typeNamespace);
    }
}

void FieldInstructionGroup::interpretValue(const std::string&)
{
    throw TemplateDefinitionError(std::string(ErrorCode::U11) + " Value not needed by Group instruction.");
}

void FieldInstructionGroup::decodeNop(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const
{
    // For a mandatory group the presence map is never consulted and the body is always decoded.
    if (!mandatory_ && !pmap.checkNextField()) {
        return;
    }
    if (!segmentBody_) {
        decoder.reportFatal(ErrorCode::U08, "Segment not defined for Group instruction.");
    }
    const SegmentBody& body = *segmentBody_;
    // The types differ, so the group's fields are collected in their own builder, sized by the
    // body's field count and closed with endGroup. With equal types the else branch merges them
    // into the current builder.
    if (builder.getApplicationType() != body.getApplicationType()) {
        Builder& groupBuilder = builder.startGroup(
            identity_, body.getApplicationType(), body.getApplicationNamespace(), body.getFieldCount());
        decoder.decodeGroup(source, body, groupBuilder);
        builder.endGroup(identity_, groupBuilder);
    } else {
        decoder.decodeGroup(source, body, builder);
    }
}

FieldInstruction::DecodeFunction FieldInstructionGroup::decodeFunction() const
{
    return decodeFunctionFor<FieldInstructionGroup>(*fieldOp_);
}

} // namespace Codecs
} // namespace Fast
