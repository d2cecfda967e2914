/*
 * Builds the decode-mode pipeline over an input stream. RawFileReceiver feeds bytes to the
 * StreamingAssembler, whose 4-byte header analyser consumes each frame's length prefix. The
 * assembler passes the rest to the message builder and the interpreter, which write through the
 * chosen formatter. Members are initialised in their declared order, so flags_ exists before
 * handler_ takes it. The Decode overloads wrap this: bytes become an input stream, and output is
 * collected into a string.
 */
#include "src/recovery/message_decoder.h"

#include <sstream>
#include <stdexcept>

#include "src/message_handlers/message_formatter_json.h"
#include "src/message_handlers/message_formatter_text.h"
#include "src/receivers/dump_decoder.h"
#include "src/receivers/msg_exdata_buffer.h"

MessageDecoder::MessageDecoder(std::istream& in, std::ostream& out, const Fast::Codecs::TemplateRegistryPtr& registry,
    const std::string& format, Log::LockLogger& logger)
    : writer_(out)
    , msgSeqNumHeaderAnalyser_(4)
    , handler_(false, false, writer_, nullptr, "", 0, flags_, logger)
    , builder_(handler_, true)
    , assembler_(registry, msgSeqNumHeaderAnalyser_, builder_, false)
    , receiver_(in)
{
    // Set after construction, replacing the empty arguments the interpreter was built with.
    handler_.SetExDataBuffer(std::make_shared<receivers::MsgExDataBuffer>());
    handler_.SetFormatter(CreateFormatter(format, out));
    receivers::IgnoreResetTemplate(registry);
    assembler_.setReset(true);
    // One byte per buffer: a frame and its prefix may be cut anywhere.
    if (!receiver_.start(assembler_, 1, 2)) {
        // A decoder whose receiver did not start is never constructed.
        throw std::runtime_error("Receiver start fail!");
    }
}

size_t MessageDecoder::Run()
{
    receivers::ServiceUntilStopped(receiver_);
    return 0;
}

std::shared_ptr<messages::MsgFormatter> MessageDecoder::CreateFormatter(const std::string& format, std::ostream& out)
{
    if (format == FAST_FORMAT::text) {
        return std::make_shared<messages::MsgFormatterText>(out);
    }
    if (format == FAST_FORMAT::json) {
        return std::make_shared<messages::MsgFormatterJSON>(out);
    }
    return std::make_shared<messages::MsgFormatter>(out);
}

size_t Decode(std::istream& in, std::ostream& out, Fast::Codecs::TemplateRegistryPtr registry,
    const std::string& format, Log::LockLogger& logger)
{
    // The decoder lives only for this call, so its formatter has closed its output before the
    // result returns.
    MessageDecoder decoder(in, out, registry, format, logger);
    return decoder.Run();
}

std::string Decode(
    std::istream& in, Fast::Codecs::TemplateRegistryPtr registry, const std::string& format, Log::LockLogger& logger)
{
    std::ostringstream out;
    // The decoder is gone when this returns: the formatter has closed its layout.
    Decode(in, out, std::move(registry), format, logger);
    return out.str();
}

std::string Decode(const char* pBuf, size_t size, Fast::Codecs::TemplateRegistryPtr registry, const std::string& format,
    Log::LockLogger& logger)
{
    // The bytes are copied into the stream, so pBuf need only stay valid during the call.
    std::istringstream in(std::string(pBuf, size));
    return Decode(in, std::move(registry), format, logger);
}
