/*
 * Decodes messages: the presence map, then the template identifier through a one-entry cache, then
 * each step of the template's segment body through its decode function. Groups and nested
 * templates recurse through decodeSegmentBody, where DepthGuard caps the nesting. A message whose
 * identifier has no template fails with D9, except RESET_TEMPLATE_ID, which only resets the
 * dictionary.
 */
#include "Fast/Codecs/Decoder.h"
#include "Fast/Codecs/DataSource.h"
#include "Fast/Codecs/FieldInstruction.h"
#include "Fast/Codecs/FieldOp.h"
#include "Fast/Codecs/PresenceMap.h"
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Messages/ValueMessageBuilder.h"

namespace Fast {
namespace Codecs {

namespace {
const std::string PMAP_NAME("PMAP");
const std::string TEMPLATE_ID_NAME("templateID");
const template_id_t RESET_TEMPLATE_ID = 120;

// Counts nesting for the life of one segment body, also when decoding throws.
class DepthGuard
{
public:
    explicit DepthGuard(size_t& depth)
        : depth_(depth)
    {
        ++depth_;
    }
    // Runs on unwinding as well, so depth_ is back to its value when the next message starts after
    // an exception.
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    size_t& depth_;
};
} // namespace

Decoder::Decoder(TemplateRegistryCPtr registry)
    : Context(std::move(registry))
{}

Decoder::~Decoder() = default;

const Template* Decoder::readTemplate(DataSource& source, PresenceMap& pmap)
{
    announceField(source, TEMPLATE_ID_NAME);
    // Without the bit, templateId_ keeps the previous message's identifier.
    if (pmap.checkNextField()) {
        FieldInstruction::decodeUnsignedInteger<template_id_t>(source, *this, templateId_, TEMPLATE_ID_NAME, false);
    }
    // The registry is searched only when the identifier changes.
    if (lastTemplate_ == nullptr || templateId_ != lastTemplateId_) {
        lastTemplate_ = templateRegistry_->findTemplate(templateId_);
        lastTemplateId_ = templateId_;
    }
    const Template* found = lastTemplate_;
    // Clears the dictionary but keeps the identifier just read.
    if (found != nullptr && found->getReset()) {
        reset(false);
    }
    return found;
}

void Decoder::unknownTemplate()
{
    Context::reportError(ErrorCode::D9, "Unknown template ID:" + std::to_string(templateId_));
}

void Decoder::decodeMessage(DataSource& source, Messages::ValueMessageBuilder& builder)
{
    source.beginMessage();
    // The top-level map is sized by the registry's presence-map bit setting.
    PresenceMap pmap(templateRegistry_->getPresenceMapBits());
    announceField(source, PMAP_NAME);
    pmap.decode(source);
    const Template* found = readTemplate(source, pmap);
    if (found == nullptr) {
        // For example, identifier RESET_TEMPLATE_ID with no template resets the dictionary and
        // builds nothing, while any other unknown identifier throws D9.
        if (templateId_ != RESET_TEMPLATE_ID) {
            unknownTemplate();
        }
        reset(false);
        return;
    }
    Messages::ValueMessageBuilder& messageBuilder = builder.startMessage(
        found->getApplicationType(), found->getApplicationNamespace(), found->getFieldCount());
    decodeSegmentBody(source, pmap, *found, messageBuilder);
    // The message is decoded in full either way, so its dictionary updates apply even when it is
    // ignored.
    if (found->getIgnore()) {
        builder.ignoreMessage(messageBuilder);
    } else {
        builder.endMessage(templateId_, messageBuilder);
    }
}

void Decoder::decodeSegmentBody(
    DataSource& source, PresenceMap& pmap, const SegmentBodyCPtr& segment, Messages::ValueMessageBuilder& builder)
{
    decodeSegmentBody(source, pmap, *segment, builder);
}

void Decoder::decodeSegmentBody(
    DataSource& source, PresenceMap& pmap, const SegmentBody& segment, Messages::ValueMessageBuilder& builder)
{
    // The guard comes first so that a throwing check still decrements. The 33rd nested level gives
    // depth_ 33, which is greater than 32, and fails with U20.
    DepthGuard guard(depth_);
    if (depth_ > MAX_NESTING_DEPTH) {
        reportError(ErrorCode::U20, "Nesting of groups, sequences and template references exceeds 32 levels.");
    }
    // Two loops keep the per-field beginField call off the path of sources that do not want names.
    if (source.wantsFieldNames()) {
        for (const SegmentBody::Step& step : segment.steps()) {
            source.beginField(*step.name);
            step.decode(*step.instruction, source, pmap, *this, builder);
        }
        return;
    }
    for (const SegmentBody::Step& step : segment.steps()) {
        step.decode(*step.instruction, source, pmap, *this, builder);
    }
}

void Decoder::decodeGroup(DataSource& source, const SegmentBodyCPtr& segment, Messages::ValueMessageBuilder& builder)
{
    decodeGroup(source, *segment, builder);
}

void Decoder::decodeGroup(DataSource& source, const SegmentBody& segment, Messages::ValueMessageBuilder& builder)
{
    PresenceMap pmap(segment.getPresenceMapBitCount());
    // A group without presence-map bits reads no map bytes at all.
    if (segment.getPresenceMapBitCount() != 0) {
        announceField(source, PMAP_NAME);
        pmap.decode(source);
    }
    decodeSegmentBody(source, pmap, segment, builder);
}

void Decoder::decodeNestedTemplate(
    DataSource& source, Messages::ValueMessageBuilder& builder, const Messages::FieldIdentity& identity)
{
    // A nested template reads its own presence map and identifier, just like a top-level message.
    PresenceMap pmap(templateRegistry_->getPresenceMapBits());
    announceField(source, PMAP_NAME);
    pmap.decode(source);
    const Template* found = readTemplate(source, pmap);
    if (found == nullptr) {
        // Here every unknown identifier is an error, RESET_TEMPLATE_ID included.
        unknownTemplate();
    }
    Messages::ValueMessageBuilder& groupBuilder = builder.startGroup(
        identity, found->getApplicationType(), found->getApplicationNamespace(), found->getFieldCount());
    decodeSegmentBody(source, pmap, *found, groupBuilder);
    builder.endGroup(identity, groupBuilder);
}

} // namespace Codecs
} // namespace Fast
