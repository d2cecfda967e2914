#pragma once
// The bundled sample's templates (samples/templates.xml), parsed into a registry of the
// caller's own, as every decoding pipeline has.
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Codecs/XMLTemplateParser.h"

#include <fstream>
#include <string>

namespace testfast::sample {

inline std::string TemplatesPath()
{
    return std::string(BRENWICK_SOURCE_DIR) + "/samples/templates.xml";
}

inline Fast::Codecs::TemplateRegistryPtr Registry()
{
    std::ifstream in(TemplatesPath(), std::ios::binary);
    Fast::Codecs::XMLTemplateParser parser;
    return parser.parse(in);
}

} // namespace testfast::sample
