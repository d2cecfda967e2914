#pragma once
#include "Fast/Codecs/FieldInstruction.h"

namespace Fast {
namespace Codecs {

// A reference by name to another template whose fields are decoded in line, with the
// enclosing presence map; resolved when the registry is finalised.
class FieldInstructionStaticTemplateRef final : public FieldInstruction
{
public:
    FieldInstructionStaticTemplateRef(const std::string& name, const std::string& fieldNamespace);
    FieldInstructionStaticTemplateRef();
    ~FieldInstructionStaticTemplateRef() override;

    void finalize(TemplateRegistry& registry) override;
    size_t fieldCount(const SegmentBody& parent) const override;
    void decodeNop(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    bool isPossiblyRecursive() const override { return true; }
    void interpretValue(const std::string& value) override;
    DecodeFunction decodeFunction() const override;
    bool alwaysReadsBytes() const override { return false; }
    size_t expandedFieldCount() const override { return expandedFieldCount_; }

private:
    std::string templateName_;
    std::string templateNamespace_;
    bool isFinalized_ = false;
    size_t fieldCount_ = 0;
    // The template's count, read once: counting never walks into the template again, so
    // references that fan out cost one step each.
    size_t expandedFieldCount_ = 0;
    // What the decoder's lookup by qualified name finds, looked up once at finalize; the
    // registry owns the template, so a plain pointer avoids an ownership cycle.
    const Template* target_ = nullptr;
};

// A reference whose template the message names: decoded as a nested template.
class FieldInstructionDynamicTemplateRef final : public FieldInstruction
{
public:
    FieldInstructionDynamicTemplateRef();
    ~FieldInstructionDynamicTemplateRef() override;

    size_t fieldCount(const SegmentBody& parent) const override;
    void decodeNop(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    void interpretValue(const std::string& value) override;
    DecodeFunction decodeFunction() const override;
    bool alwaysReadsBytes() const override { return true; }
};

} // namespace Codecs
} // namespace Fast
