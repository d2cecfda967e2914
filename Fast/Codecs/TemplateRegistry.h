#pragma once
#include "Fast/Codecs/SchemaElement.h"
#include "Fast/Codecs/Template.h"
#include "Fast/Common/Types.h"
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace Fast {
namespace Codecs {

// Every template of one templates file; finalised once, then shared read-only by the
// decoders, which look templates up by identifier.
class TemplateRegistry : public SchemaElement
{
public:
    // Bodies that may be finalised inside one another: a chain of static template references
    // nests templates without nesting elements, and finalising recurses through both.
    static constexpr size_t MAX_NESTING_DEPTH = 256;
    // Fields one template may expand to through static template references, groups and
    // sequences (a sequence's body counted once): bounds what one message of a few bytes makes
    // the decoder build (about 6 MB at the limit). Real templates hold tens of fields.
    static constexpr size_t MAX_TEMPLATE_FIELDS = 100000;

    TemplateRegistry();
    ~TemplateRegistry() override;

    void addTemplate(const TemplatePtr& value) override;
    using SchemaElement::finalize;
    virtual void finalize();

    bool getTemplate(template_id_t id, TemplateCPtr& result) const
    {
        auto found = templatesById_.find(id);
        if (found == templatesById_.end()) {
            return false;
        }
        result = found->second;
        return true;
    }
    // Same lookup without touching a reference count: for the decoder's per-message path.
    const Template* findTemplate(template_id_t id) const
    {
        auto found = templatesById_.find(id);
        return found == templatesById_.end() ? nullptr : found->second.get();
    }

    bool findNamedTemplate(const std::string& name, const std::string& ns, TemplateCPtr& result) const;
    bool findNamedTemplate(const std::string& name, const std::string& ns, TemplatePtr& result);

    size_t getPresenceMapBits() const { return presenceMapBits_; }
    size_t getDictionarySize() const { return dictionarySize_; }
    size_t getMaxFieldCount() const { return maxFieldCount_; }
    size_t size() const { return templates_.size(); }
    void setDictionaryName(const std::string& name) { dictionaryName_ = name; }
    const std::string& getDictionaryName() const { return dictionaryName_; }

    // Bodies being finalised, outermost first: lets a static template reference see whether
    // it leads back into its own template with nothing in between that could end the loop.
    void beginFinalizing(const SegmentBody& body);
    void endFinalizing() { finalizing_.pop_back(); }
    bool isUnguardedRecursion(const SegmentBody& target) const;

private:
    std::map<template_id_t, TemplateCPtr> templatesById_;
    std::map<std::string, TemplatePtr> templatesByName_;
    std::vector<TemplatePtr> templates_;
    size_t presenceMapBits_ = 1;
    size_t dictionarySize_ = 0;
    size_t maxFieldCount_ = 0;
    std::string dictionaryName_;
    std::vector<const SegmentBody*> finalizing_;
};

} // namespace Codecs
} // namespace Fast
