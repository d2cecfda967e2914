#pragma once
#include "Fast/Codecs/Decoder.h"
#include "Fast/Codecs/SchemaElement.h"
#include "Fast/Common/Logger.h"

#include <string>
#include <utility>

namespace Fast {
namespace Communication {

class Receiver;

// Takes a receiver's filled buffers and has its decoder decode them; forwards log requests
// and error reports to its logger. Kept inline so the codec library needs nothing of this one.
class Assembler : public Common::Logger
{
public:
    Assembler(Codecs::TemplateRegistryCPtr registry, Common::Logger& logger)
        : decoder_(std::move(registry))
        , logger_(logger)
    {}
    ~Assembler() override = default;
    Assembler(const Assembler&) = delete;
    Assembler& operator=(const Assembler&) = delete;

    bool wantLog(LogLevel level) override { return logger_.wantLog(level); }
    bool logMessage(LogLevel level, const std::string& text) override { return logger_.logMessage(level, text); }
    bool reportDecodingError(const std::string& text) override { return logger_.reportDecodingError(text); }
    bool reportCommunicationError(const std::string& text) override { return logger_.reportCommunicationError(text); }

    virtual void receiverStarted(Receiver& /*receiver*/) {}
    virtual void receiverStopped(Receiver& /*receiver*/) {}
    // Runs on the receiver's servicing thread while filled buffers wait; false stops the receiver.
    virtual bool serviceQueue(Receiver& receiver) = 0;

    // Decoding is always strict: the decoder has no lenient mode to switch to.
    void setStrict(bool strict) { strict_ = strict; }
    // Reset the decoder before each message (streaming) or packet (per packet).
    void setReset(bool reset) { reset_ = reset; }
    Codecs::Decoder& decoder() { return decoder_; }

protected:
    Codecs::Decoder decoder_;
    Common::Logger& logger_;
    bool strict_ = true;
    bool reset_ = false;
};

} // namespace Communication
} // namespace Fast
