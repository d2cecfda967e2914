/*
 * Decodes a sequence: a length value followed by that many entries of a segment body, each decoded
 * as a group and handed to a builder. finalize must run first. It finalizes the body and makes the
 * sequence optional when the body's length field is optional. It also creates an implicit unsigned
 * length when the body has none, and fixes lengthDecode_. decodeNop then reads the length through
 * that function into the decoder's single-value capture and opens a sequence on the builder with
 * one entry per count.
 */
#include "Fast/Codecs/FieldInstructionSequence.h"
#include "Fast/Codecs/Decoder.h"
#include "Fast/Codecs/FieldInstructionInteger.h"
#include "Fast/Codecs/SegmentBody.h"
#include "Fast/Messages/SingleValueBuilder.h"
#include "Fast/Messages/ValueMessageBuilder.h"
#include <boost/make_shared.hpp>

namespace Fast {
namespace Codecs {

namespace {
// Entries that may cost no byte at all cannot be bounded by the data; cap them instead.
constexpr uint32 MAX_FREE_ENTRIES = 65536;
} // namespace

FieldInstructionSequence::FieldInstructionSequence(const std::string& name, const std::string& fieldNamespace)
    : FieldInstruction(name, fieldNamespace)
{}

FieldInstructionSequence::FieldInstructionSequence() = default;
FieldInstructionSequence::~FieldInstructionSequence() = default;

void FieldInstructionSequence::setSegmentBody(const SegmentBodyPtr& segment)
{
    segmentBody_ = segment;
}

bool FieldInstructionSequence::getSegmentBody(SegmentBodyCPtr& segment) const
{
    segment = segmentBody_;
    return static_cast<bool>(segmentBody_);
}

void FieldInstructionSequence::finalize(TemplateRegistry& registry)
{
    FieldInstructionCPtr length;
    if (segmentBody_) {
        segmentBody_->finalize(registry);
        // The body is finalized before its length instruction is asked for; an optional length
        // makes the whole sequence optional.
        if (segmentBody_->getLengthInstruction(length) && !length->isMandatory()) {
            setPresence(false);
        }
    }
    if (!length) {
        // Without a length element, an unsigned 32-bit length named after the sequence with
        // "Length" appended is made, with the sequence's own presence; e.g. a sequence "Legs" gets
        // "LegsLength".
        auto implicit = boost::make_shared<FieldInstructionUInt32>(
            identity_.getLocalName() + "Length", identity_.getNamespace());
        implicit->setPresence(mandatory_);
        implicit->finalize(registry);
        implicitLength_ = implicit;
    }
    // Chosen once here so decodeNop calls the length's operation directly; the base finalize runs
    // last, after presence may have been changed above.
    lengthDecode_ = length ? length->decodeFunction() : implicitLength_->decodeFunction();
    FieldInstruction::finalize(registry);
}

void FieldInstructionSequence::indexDictionaries(DictionaryIndexer& indexer, const std::string& dictionaryName,
    const std::string& typeName, const std::string& typeNamespace)
{
    if (segmentBody_) {
        segmentBody_->indexDictionaries(indexer, dictionaryName, typeName, typeNamespace);
    }
}

void FieldInstructionSequence::interpretValue(const std::string&)
{
    throw TemplateDefinitionError("Value not needed by Sequence instruction.");
}

void FieldInstructionSequence::decodeNop(
    DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const
{
    if (!segmentBody_) {
        decoder.reportFatal(ErrorCode::U07, "SegmentBody not defined for Sequence instruction.");
    }
    const SegmentBody& body = *segmentBody_;
    // The length is decoded into the decoder's shared single-value capture, not the caller's
    // builder, so it reaches the sequence only as the count and identity passed to startSequence.
    Messages::SingleValueBuilder<int64>& lengthBuilder = decoder.valueCapture();
    const FieldInstruction* length = body.lengthInstruction();
    if (length != nullptr) {
        // Only an explicit length is announced to the source; the implicit one has no element in
        // the template.
        Decoder::announceField(source, length->getIdentity().getName());
    } else {
        length = implicitLength_.get();
    }
    lengthDecode_(*length, source, pmap, decoder, lengthBuilder);
    // No value kind means an optional sequence whose length was null, so nothing is started on the
    // builder.
    if (lengthBuilder.valueKind_ == lengthBuilder.VALUE_NONE) {
        return;
    }
    // Any value kind other than unsigned gives a count of zero, so an empty sequence is started.
    const uint32 count = lengthBuilder.valueKind_ == lengthBuilder.VALUE_UNSIGNED
        ? static_cast<uint32>(lengthBuilder.unsignedValue_)
        : 0;
    // A body that may read no bytes could repeat any count without consuming data, so a count over
    // 65536 that is also over the bytes left in the run is reported; e.g. 100000 entries with 500
    // bytes left is reported, while 60000 never is.
    if (!body.alwaysReadsBytes() && count > MAX_FREE_ENTRIES && count > source.bytesInRun()) {
        decoder.reportError(ErrorCode::U21, "Sequence length exceeds what the data can hold.", identity_);
    }
    // The captured identity is used when the length set one; otherwise the implicit length's
    // identity, which lives as long as this instruction.
    const Messages::FieldIdentity& lengthIdentity = lengthBuilder.identity_ != nullptr ? *lengthBuilder.identity_
                                                                                       : implicitLength_->getIdentity();
    Builder& sequenceBuilder = builder.startSequence(identity_, body.getApplicationType(),
        body.getApplicationNamespace(), body.getFieldCount(), lengthIdentity, count);
    // Each entry gets its own builder, decoded as a group from the body and closed before the next
    // begins.
    for (uint32 i = 0; i < count; ++i) {
        Builder& entryBuilder = sequenceBuilder.startSequenceEntry(
            body.getApplicationType(), body.getApplicationNamespace(), body.getFieldCount());
        decoder.decodeGroup(source, body, entryBuilder);
        sequenceBuilder.endSequenceEntry(entryBuilder);
    }
    builder.endSequence(identity_, sequenceBuilder);
}

FieldInstruction::DecodeFunction FieldInstructionSequence::decodeFunction() const
{
    return decodeFunctionFor<FieldInstructionSequence>(*fieldOp_);
}

} // namespace Codecs
} // namespace Fast
