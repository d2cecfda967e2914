#include "src/recovery/message_decoder.h"

#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "Fast/Codecs/StreamingAssembler.h"
#include "Fast/Communication/RawFileReceiver.h"
#include "Fast/Messages/GenericMessageBuilder.h"
#include "src/message_handlers/message_formatter.h"
#include "src/message_handlers/message_formatter_json.h"
#include "src/message_handlers/message_formatter_text.h"
#include "src/message_handlers/message_interpreter.h"
#include "src/receivers/dump_decoder.h"
#include "src/receivers/msg_exdata_buffer.h"
#include "src/receivers/msgseqnum_header_analyser.h"

namespace {

// The decode-mode formatter of format; the base formatter, which writes nothing, for an
// unknown one.
std::shared_ptr<messages::MsgFormatter> CreateFormatter(const std::string& format, std::ostream& out)
{
    if (format == FAST_FORMAT::text) {
        return std::make_shared<messages::MsgFormatterText>(out);
    }
    if (format == FAST_FORMAT::json) {
        return std::make_shared<messages::MsgFormatterJSON>(out);
    }
    return std::make_shared<messages::MsgFormatter>(out);
}

// One run of the pipeline over one input.
class MessageDecoder
{
public:
    MessageDecoder(std::istream& in, std::ostream& out, const Fast::Codecs::TemplateRegistryPtr& registry,
        const std::string& format, Log::LockLogger& logger)
        : writer_(out)
        , msgSeqNumHeaderAnalyser_(4)
        , handler_(false, false, writer_, nullptr, "", 0, flags_, logger)
        , builder_(handler_, true)
        , assembler_(registry, msgSeqNumHeaderAnalyser_, builder_, false)
        , receiver_(in)
    {
        handler_.SetExDataBuffer(std::make_shared<receivers::MsgExDataBuffer>());
        handler_.SetFormatter(CreateFormatter(format, out));
        receivers::IgnoreResetTemplate(registry);
        assembler_.setReset(true);
        // One byte per buffer: a frame and its prefix may be cut anywhere.
        if (!receiver_.start(assembler_, 1, 2)) {
            throw std::runtime_error("Receiver start fail!");
        }
    }

    // Decodes until the input ends or a decoding error stops it.
    void Run() { receivers::ServiceUntilStopped(receiver_); }

private:
    Log::LockWriter writer_;
    MsgSeqNumHeaderAnalyser msgSeqNumHeaderAnalyser_;
    BrenwickFlags flags_;
    Fast::Examples::MessageInterpreter handler_;
    Fast::Codecs::GenericMessageBuilder builder_;
    Fast::Codecs::StreamingAssembler assembler_;
    Fast::Communication::RawFileReceiver receiver_;
};

} // namespace

std::string Decode(const char* pBuf, size_t size, Fast::Codecs::TemplateRegistryPtr registry, const std::string& format,
    Log::LockLogger& logger)
{
    std::istringstream in(std::string(pBuf, size));
    std::ostringstream out;
    {
        // Gone before the text is taken: the formatter has closed its layout.
        MessageDecoder decoder(in, out, registry, format, logger);
        decoder.Run();
    }
    return out.str();
}
