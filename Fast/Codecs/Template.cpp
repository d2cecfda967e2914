#include "Fast/Codecs/Template.h"

namespace Fast {
namespace Codecs {

Template::Template()
    : SegmentBody(1)
{}

Template::~Template() = default;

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
