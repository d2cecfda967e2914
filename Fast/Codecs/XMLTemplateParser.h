#pragma once
#include "Fast/Codecs/SchemaElement.h"
#include "Fast/Codecs/TemplateRegistry.h"
#include <cstddef>
#include <istream>

namespace Fast {
namespace Codecs {

// Reads a FAST templates file (XML, through the Xerces-C SAX2 reader) into a finalised
// template registry. Never loads anything but the given stream: no external DTD, schema
// or entity, and entity expansion is bounded.
class XMLTemplateParser
{
public:
    // Elements of a templates file may nest this deep; deeper files are refused before
    // anything recursive runs on them. Far above any real file, and above the nesting the
    // decoder decodes (Decoder::MAX_NESTING_DEPTH), so every template it can decode loads.
    static constexpr size_t MAX_ELEMENT_DEPTH = TemplateRegistry::MAX_NESTING_DEPTH;

    XMLTemplateParser();
    ~XMLTemplateParser();
    XMLTemplateParser(const XMLTemplateParser&) = delete;
    XMLTemplateParser& operator=(const XMLTemplateParser&) = delete;

    TemplateRegistryPtr parse(std::istream& templateStream);
};

} // namespace Codecs
} // namespace Fast
