// Random bytes decoded as a stream of messages over the benchmark's market-data templates.
// A coded decoding error is the expected way to fail; anything else (another exception, a
// crash, a leak, a hang, a sanitizer finding) is a fault.
#include "Fast/Codecs/DataSource.h"
#include "Fast/Codecs/Decoder.h"
#include "Fast/Common/Exceptions.h"
#include "Fast/Messages/GenericMessageBuilder.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace {
const std::filesystem::path kTemplatesFile = std::filesystem::path(__FILE__).parent_path().parent_path() / "bench"
    / "templates.xml";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::BufferSource source(data, size);
    fuzzsupport::WalkingConsumer consumer;
    Fast::Codecs::GenericMessageBuilder builder(consumer, true);
    static const Fast::Codecs::TemplateRegistryPtr registry = fuzzsupport::loadTemplatesFile(kTemplatesFile);
    Fast::Codecs::Decoder decoder(registry);
    try {
        // The dictionary carries over from message to message, as on a stream without resets.
        while (source.messageAvailable() > 0) {
            decoder.decodeMessage(source, builder);
        }
    } catch (const Fast::EncodingError&) {}
    return 0;
}
