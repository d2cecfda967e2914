/*
 * Collects templates by id, by qualified name and in order of adding; finalize then resolves them
 * all, numbers their dictionary entries and derives the sizes a decoder needs, while
 * beginFinalizing and isUnguardedRecursion keep the stack of bodies being finalized for depth and
 * recursion checks.
 */
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Codecs/DictionaryIndexer.h"
#include "Fast/Common/Exceptions.h"
#include <algorithm>
#include <string>

namespace Fast {
namespace Codecs {

TemplateRegistry::TemplateRegistry() = default;
TemplateRegistry::~TemplateRegistry() = default;

void TemplateRegistry::addTemplate(const TemplatePtr& value)
{
    // Id 0 or an empty qualified name leaves a template out of that index; a repeated id or name
    // replaces the earlier entry there, while templates_ keeps every one.
    if (value->getId() != 0) {
        templatesById_[value->getId()] = value;
    }
    std::string name;
    Template::qualifyName(name, value->getTemplateName(), value->getTemplateNamespace());
    if (!name.empty()) {
        templatesByName_[name] = value;
    }
    templates_.push_back(value);
    // Provisional: finalize recomputes this once the presence-map counts are final.
    presenceMapBits_ = std::max(presenceMapBits_, value->getPresenceMapBitCount());
}

void TemplateRegistry::finalize()
{
    for (const auto& each : templates_) {
        // SegmentBody::finalize returns at once for a template already finalized through a
        // reference from another.
        each->finalize(*this);
    }
    DictionaryIndexer indexer;
    static const std::string none;
    for (const auto& each : templates_) {
        each->indexDictionaries(indexer, dictionaryName_, none, none);
    }
    dictionarySize_ = indexer.size();
    // Sizes are taken only over templates with an id, with at least one presence-map bit.
    presenceMapBits_ = 1;
    maxFieldCount_ = 0;
    for (const auto& [id, each] : templatesById_) {
        presenceMapBits_ = std::max(presenceMapBits_, each->getPresenceMapBitCount());
        maxFieldCount_ = std::max(maxFieldCount_, each->getFieldCount());
    }
}

bool TemplateRegistry::findNamedTemplate(const std::string& name, const std::string& ns, TemplateCPtr& result) const
{
    std::string key;
    Template::qualifyName(key, name, ns);
    auto found = templatesByName_.find(key);
    if (found == templatesByName_.end()) {
        return false;
    }
    result = found->second;
    return true;
}

bool TemplateRegistry::findNamedTemplate(const std::string& name, const std::string& ns, TemplatePtr& result)
{
    for (const auto& each : templates_) {
        // Unlike the const overload, this one scans in order of adding and compares the namespace
        // set by setNamespace, not the template namespace; the first match wins.
        if (each->getTemplateName() == name && each->getNamespace() == ns) {
            result = each;
            return true;
        }
    }
    return false;
}

void TemplateRegistry::beginFinalizing(const SegmentBody& body)
{
    if (finalizing_.size() >= MAX_NESTING_DEPTH) {
        throw TemplateDefinitionError(std::string(ErrorCode::S1) + " Templates nested deeper than "
            + std::to_string(MAX_NESTING_DEPTH) + " levels through groups, sequences and static template references.");
    }
    finalizing_.push_back(&body);
}

bool TemplateRegistry::isUnguardedRecursion(const SegmentBody& target) const
{
    // Walk from the innermost body outwards: only template bodies (static references inline
    // them) may lie between the reference and its target for the loop to be unconditional.
    for (auto it = finalizing_.rbegin(); it != finalizing_.rend(); ++it) {
        // Example: with [T1, T2] being finalized and T2 referring to T1, the walk passes template
        // T2 and reaches T1, giving true; with [T1, a sequence, T2], the sequence body stops the
        // walk, giving false.
        if (*it == &target) {
            return true;
        }
        if (!(*it)->isTemplate()) {
            return false;
        }
    }
    return false;
}

} // namespace Codecs
} // namespace Fast
