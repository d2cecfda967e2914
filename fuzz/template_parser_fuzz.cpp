// Random templates files for the templates parser. The input is a templates file, optionally
// followed by a NUL byte and message bytes that are then decoded with the templates it
// defined, so that odd but loadable templates are exercised by the decoder too.
// Load errors and coded decoding errors are the expected ways to fail.
#include "Fast/Codecs/Decoder.h"
#include "Fast/Codecs/XMLTemplateParser.h"
#include "Fast/Common/Exceptions.h"
#include "Fast/Messages/GenericMessageBuilder.h"
#include "fuzz_support.h"

#include <boost/lexical_cast.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    size_t xmlSize = nul != nullptr ? static_cast<size_t>(nul - data) : size;

    Fast::Codecs::TemplateRegistryPtr registry;
    try {
        // One parser for the run keeps the XML library initialised between inputs.
        static Fast::Codecs::XMLTemplateParser parser;
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), xmlSize));
        registry = parser.parse(in);
    } catch (const Fast::TemplateDefinitionError&) {
        return 0;
    } catch (const Fast::OverflowError&) { // an initial decimal value out of range
        return 0;
    } catch (const boost::bad_lexical_cast&) { // a template id or initial value not a number
        return 0;
    }
    if (nul == nullptr) {
        return 0;
    }

    fuzzsupport::BufferSource source(nul + 1, size - xmlSize - 1);
    fuzzsupport::WalkingConsumer consumer;
    Fast::Codecs::GenericMessageBuilder builder(consumer, true);
    Fast::Codecs::Decoder decoder(registry);
    try {
        for (int messages = 0; messages < 16 && source.messageAvailable() > 0; ++messages) {
            decoder.decodeMessage(source, builder);
        }
    } catch (const Fast::EncodingError&) {}
    return 0;
}
