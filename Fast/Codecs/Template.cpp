#include "Fast/Codecs/Template.h"
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Common/Exceptions.h"

#include <string>

namespace Fast {
namespace Codecs {

Template::Template()
    : SegmentBody(1)
{}

Template::~Template() = default;

void Template::finalize(TemplateRegistry& registry)
{
    SegmentBody::finalize(registry);
    // Checked as each template completes, innermost first: the template named is the first
    // one past the limit.
    if (getExpandedFieldCount() > TemplateRegistry::MAX_TEMPLATE_FIELDS) {
        throw TemplateDefinitionError(std::string(ErrorCode::S1) + " Template " + templateName_
            + " expands to more than " + std::to_string(TemplateRegistry::MAX_TEMPLATE_FIELDS)
            + " fields through groups, sequences and static template references.");
    }
}

void Template::qualifyName(std::string& out, const std::string& name, const std::string& templateNamespace)
{
    out = name;
    if (!templateNamespace.empty()) {
        out += '\t';
        out += templateNamespace;
    }
}

} // namespace Codecs
} // namespace Fast
