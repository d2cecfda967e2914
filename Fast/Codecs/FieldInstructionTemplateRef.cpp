/*
 * Decodes template references. A static reference is bound by name to a template at finalize and
 * decodes that template's fields with the enclosing presence map. A dynamic reference leaves the
 * choice of template to the decoder's nested-template decoding. The static kind must be finalized
 * before its field count or decoding is used. finalize looks up and finalizes the target, copies
 * its counts and keeps a plain pointer to it for decodeNop.
 */
#include "Fast/Codecs/FieldInstructionTemplateRef.h"
#include "Fast/Codecs/Decoder.h"
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Messages/ValueMessageBuilder.h"

namespace Fast {
namespace Codecs {

// The given name and namespace are both the field's identity and the name of the target template.
FieldInstructionStaticTemplateRef::FieldInstructionStaticTemplateRef(
    const std::string& name, const std::string& fieldNamespace)
    : FieldInstruction(name, fieldNamespace)
    , templateName_(name)
    , templateNamespace_(fieldNamespace)
{}

FieldInstructionStaticTemplateRef::FieldInstructionStaticTemplateRef()
    : FieldInstruction(std::string(), std::string())
{}

FieldInstructionStaticTemplateRef::~FieldInstructionStaticTemplateRef() = default;

void FieldInstructionStaticTemplateRef::finalize(TemplateRegistry& registry)
{
    TemplatePtr target;
    // A name the registry does not know is a template definition error carrying code D9.
    if (!registry.findNamedTemplate(templateName_, templateNamespace_, target)) {
        throw TemplateDefinitionError(
            std::string(ErrorCode::D9) + " Unknown template name for static templateref." + identity_.getName());
    }
    // A target still being finalized means this reference was reached while finalizing that same
    // template; the registry decides whether the recursion is guarded, and an unguarded one is
    // rejected before finalize is entered again.
    if (target->isFinalizing() && registry.isUnguardedRecursion(*target)) {
        throw TemplateDefinitionError(
            "Static template reference " + identity_.getName() + " leads back into its own template.");
    }
    target->finalize(registry);
    // Counts are copied from the finished target, with the presence-map bit count taken as one
    // less than the target's.
    presenceMapBits_ = target->getPresenceMapBitCount() - 1;
    fieldCount_ = target->getFieldCount();
    expandedFieldCount_ = target->getExpandedFieldCount();
    isFinalized_ = true;
    TemplateCPtr resolved;
    // The const view of the registry yields the const template pointer kept in target_; a failed
    // lookup leaves it null, which decodeNop reports as fatal.
    const TemplateRegistry& lookup = registry;
    target_ = lookup.findNamedTemplate(templateName_, templateNamespace_, resolved) ? resolved.get() : nullptr;
}

size_t FieldInstructionStaticTemplateRef::fieldCount(const SegmentBody&) const
{
    // Counts are only set by finalize, so asking earlier throws.
    if (!isFinalized_) {
        throw TemplateDefinitionError(
            "Field count requested from static template reference before it has been finalized.");
    }
    return fieldCount_;
}

void FieldInstructionStaticTemplateRef::interpretValue(const std::string&)
{
    throw TemplateDefinitionError("Unexpected field operation for templateref");
}

void FieldInstructionStaticTemplateRef::decodeNop(
    DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const
{
    if (target_ == nullptr) {
        decoder.reportFatal(ErrorCode::D9, "Unknown template name for static templateref.", identity_);
    }
    const Template& target = *target_;
    // A target of another application type is wrapped in a group of its own; one of the same type
    // adds its fields straight into the current builder. Either way the enclosing presence map is
    // passed on.
    if (builder.getApplicationType() != target.getApplicationType()) {
        Builder& groupBuilder = builder.startGroup(
            identity_, target.getApplicationType(), target.getApplicationNamespace(), target.getFieldCount());
        decoder.decodeSegmentBody(source, pmap, target, groupBuilder);
        builder.endGroup(identity_, groupBuilder);
    } else {
        decoder.decodeSegmentBody(source, pmap, target, builder);
    }
}

FieldInstructionDynamicTemplateRef::FieldInstructionDynamicTemplateRef()
    : FieldInstruction("dynamic template reference", std::string())
{}

FieldInstructionDynamicTemplateRef::~FieldInstructionDynamicTemplateRef() = default;

size_t FieldInstructionDynamicTemplateRef::fieldCount(const SegmentBody&) const
{
    // A dynamic reference always counts as a single field, whatever template the message names.
    return 1;
}

void FieldInstructionDynamicTemplateRef::interpretValue(const std::string&)
{
    throw TemplateDefinitionError("Unexpected field operation for templateref");
}

void FieldInstructionDynamicTemplateRef::decodeNop(
    DataSource& source, PresenceMap&, Decoder& decoder, Builder& builder) const
{
    // The presence map is not consulted; the decoder decodes the nested template under the
    // reference's identity.
    decoder.decodeNestedTemplate(source, builder, identity_);
}

FieldInstruction::DecodeFunction FieldInstructionStaticTemplateRef::decodeFunction() const
{
    return decodeFunctionFor<FieldInstructionStaticTemplateRef>(*fieldOp_);
}

FieldInstruction::DecodeFunction FieldInstructionDynamicTemplateRef::decodeFunction() const
{
    return decodeFunctionFor<FieldInstructionDynamicTemplateRef>(*fieldOp_);
}

} // namespace Codecs
} // namespace Fast
