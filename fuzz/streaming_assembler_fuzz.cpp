// Arbitrary bytes read as a raw dump through a file receiver and the streaming assembler,
// cut into buffers of a size the input chooses. Input: [buffer size][switches][stream].
// Switches: bit 0 the consumer accepts decoding errors, bit 1 reset before each message,
// bit 2 records carry the 8-byte time preamble, bit 3 an accepted error drops the rest of its
// buffer (as on a live connection). When the run ends the assembler must hold no buffer,
// whatever failed.
#include "Fast/Codecs/StreamingAssembler.h"
#include "Fast/Codecs/XMLTemplateParser.h"
#include "Fast/Communication/RawFileReceiver.h"
#include "Fast/Messages/GenericMessageBuilder.h"
#include "fuzz_support.h"
#include "src/receivers/mcs_header_analyser.h"
#include "tests/support/counting_receiver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::filesystem::path kTemplatesFile = std::filesystem::path(__FILE__).parent_path().parent_path() / "samples"
    / "templates.xml";

Fast::Codecs::TemplateRegistryPtr registry()
{
    static const Fast::Codecs::TemplateRegistryPtr loaded = [] {
        std::ifstream in(kTemplatesFile, std::ios::binary);
        Fast::Codecs::XMLTemplateParser parser;
        return parser.parse(in);
    }();
    return loaded;
}

class Consumer : public fuzzsupport::WalkingConsumer
{
public:
    explicit Consumer(bool accept)
        : accept_(accept)
    {}
    bool reportDecodingError(const std::string&) override { return accept_; }

private:
    bool accept_;
};

constexpr size_t kBuffers = 2;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const size_t bufferSize = data[0] == 0 ? 1500 : data[0];
    const uint8_t switches = data[1];
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data + 2), size - 2));

    Consumer consumer((switches & 1) != 0);
    Fast::Codecs::GenericMessageBuilder builder(consumer, true);
    McsHeaderAnalyser analyser((switches & 4) != 0);
    analyser.setExDataBuffer(std::make_shared<receivers::MsgExDataBuffer>());
    Fast::Codecs::StreamingAssembler assembler(registry(), analyser, builder, false);
    assembler.setReset((switches & 2) != 0);
    assembler.setResumeAtNextBuffer((switches & 8) != 0);
    testfast::CountingFileReceiver receiver(stream);
    if (!receiver.start(assembler, bufferSize, kBuffers)) {
        return 0;
    }
    receiver.run();
    if (receiver.notHeld() != kBuffers) {
        std::abort();
    }
    return 0;
}
