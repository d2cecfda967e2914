/*
 * Sizes the dictionary from the registry and clears it on reset. Reports codes as exceptions:
 * warnings are dropped, while errors and fatals all throw EncodingError built from the code, the
 * message and an optional field name. For example, code D2, message "overflow" and name Price give
 * "D2 overflow Field: Price".
 */
#include "Fast/Codecs/Context.h"
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Messages/FieldIdentity.h"

namespace Fast {
namespace Codecs {

Context::Context(TemplateRegistryCPtr registry)
    : templateRegistry_(std::move(registry))
    , dictionarySize_(templateRegistry_->getDictionarySize())
    , dictionary_(new DictionaryEntry[dictionarySize_])
{}

Context::~Context() = default;

void Context::throwIllegalIndex()
{
    throw TemplateDefinitionError("Illegal dictionary index.");
}

void Context::reset(bool resetTemplateId)
{
    for (size_t i = 0; i < dictionarySize_; ++i) {
        dictionary_[i].reset();
    }
    if (resetTemplateId) {
        // Returns to the same start value as the member initializer, so the next message must
        // supply an identifier.
        templateId_ = 0xFFFFFFFF;
    }
}

bool Context::findTemplate(const std::string& name, const std::string& ns, TemplateCPtr& result) const
{
    return templateRegistry_->findNamedTemplate(name, ns, result);
}

// Warnings are ignored here; they are virtual so a subclass can act on them.
void Context::reportWarning(const std::string&, const std::string&) {}
void Context::reportWarning(const std::string&, const std::string&, const Messages::FieldIdentity&) {}
void Context::reportWarning(const std::string&, const std::string&, const std::string&) {}

void Context::reportError(const std::string& code, const std::string& message)
{
    throw EncodingError(code + " " + message);
}

void Context::reportError(const std::string& code, const std::string& message, const Messages::FieldIdentity& identity)
{
    // The qualified call stays in Context's string overload even when a subclass overrides it.
    Context::reportError(code, message, identity.getName());
}

void Context::reportError(const std::string& code, const std::string& message, const std::string& name)
{
    throw EncodingError(code + " " + message + " Field: " + name);
}

// Fatal and error reports throw the same type, so callers can tell them apart only by the code in
// the text.
void Context::reportFatal(const std::string& code, const std::string& message)
{
    throw EncodingError(code + " " + message);
}

void Context::reportFatal(const std::string& code, const std::string& message, const Messages::FieldIdentity& identity)
{
    Context::reportFatal(code, message, identity.getName());
}

void Context::reportFatal(const std::string& code, const std::string& message, const std::string& name)
{
    throw EncodingError(code + " " + message + " Field: " + name);
}

} // namespace Codecs
} // namespace Fast
