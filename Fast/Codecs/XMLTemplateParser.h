#pragma once
#include "Fast/Codecs/SchemaElement.h"
#include <istream>

namespace Fast {
namespace Codecs {

// Reads a FAST templates file (XML, through the Xerces-C SAX2 reader) into a finalised
// template registry. Never loads anything but the given stream: no external DTD, schema
// or entity, and entity expansion is bounded.
class XMLTemplateParser
{
public:
    XMLTemplateParser();
    ~XMLTemplateParser();
    XMLTemplateParser(const XMLTemplateParser&) = delete;
    XMLTemplateParser& operator=(const XMLTemplateParser&) = delete;

    TemplateRegistryPtr parse(std::istream& templateStream);
};

} // namespace Codecs
} // namespace Fast
