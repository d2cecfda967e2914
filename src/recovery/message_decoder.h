#pragma once
// Decodes the FAST replies of the replay service to text with the decode-mode pipeline and
// layouts: length-prefixed frames in, the decode-mode JSON or text out.
#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "Fast/Codecs/StreamingAssembler.h"
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Communication/RawFileReceiver.h"
#include "Fast/Messages/GenericMessageBuilder.h"
#include "src/log/lock_logger.h"
#include "src/message_handlers/message_formatter.h"
#include "src/message_handlers/message_interpreter.h"
#include "src/receivers/msgseqnum_header_analyser.h"

// One run of the pipeline over one input; the 4-byte length prefix of every frame is skipped
// as the message header. Decoding errors are logged and end the run.
class MessageDecoder
{
public:
    MessageDecoder(std::istream& in, std::ostream& out, const Fast::Codecs::TemplateRegistryPtr& registry,
        const std::string& format, Log::LockLogger& logger);

    // Decodes until the input ends or a decoding error stops it; always 0.
    size_t Run();

    // The decode-mode formatter of format; the base formatter, which writes nothing, for an
    // unknown one.
    static std::shared_ptr<messages::MsgFormatter> CreateFormatter(const std::string& format, std::ostream& out);

private:
    Log::LockWriter writer_;
    MsgSeqNumHeaderAnalyser msgSeqNumHeaderAnalyser_;
    BrenwickFlags flags_;
    Fast::Examples::MessageInterpreter handler_;
    Fast::Codecs::GenericMessageBuilder builder_;
    Fast::Codecs::StreamingAssembler assembler_;
    Fast::Communication::RawFileReceiver receiver_;
};

// The text of every message in in (or in the size bytes at pBuf), in format.
size_t Decode(std::istream& in, std::ostream& out, Fast::Codecs::TemplateRegistryPtr registry,
    const std::string& format, Log::LockLogger& logger);
std::string Decode(
    std::istream& in, Fast::Codecs::TemplateRegistryPtr registry, const std::string& format, Log::LockLogger& logger);
std::string Decode(const char* pBuf, size_t size, Fast::Codecs::TemplateRegistryPtr registry, const std::string& format,
    Log::LockLogger& logger);
