#pragma once
#include "Fast/Codecs/DataSource.h"
#include "Fast/Codecs/HeaderAnalyzer.h"
#include "Fast/Communication/Assembler.h"
#include "Fast/Communication/Receiver.h"
#include "Fast/Messages/ValueMessageBuilder.h"

namespace Fast {
namespace Codecs {

// Treats a receiver's buffers as one byte stream: headers and messages may cross buffer
// boundaries; a message cut by the end of a buffer is completed from the next one.
class StreamingAssembler : public Communication::Assembler, public DataSource
{
public:
    StreamingAssembler(TemplateRegistryCPtr registry, HeaderAnalyzer& headerAnalyzer,
        Messages::ValueMessageBuilder& builder, bool waitForCompleteMessage);
    ~StreamingAssembler() override = default;

    void receiverStarted(Communication::Receiver& receiver) override;
    void receiverStopped(Communication::Receiver& receiver) override;
    bool serviceQueue(Communication::Receiver& receiver) override;

    bool getBuffer(const unsigned char*& buffer, size_t& size) override;
    int messageAvailable() override;

    // After a decoding error that the logger accepts, drop the rest of the current buffer
    // and go on with a header at the start of the next one. For sources whose buffers each
    // begin with a header, such as datagrams; otherwise decoding goes on where the failed
    // message stopped.
    void setResumeAtNextBuffer(bool resume) { resumeAtNextBuffer_ = resume; }

private:
    // Decodes messages until the bytes run out or decoding must stop.
    bool serviceMessages();
    // Bytes of the header now being read were consumed, so its rest must be waited for.
    bool headerStarted() const;
    // Hands the current buffer back and empties the data source.
    void dropCurrentBuffer();

    HeaderAnalyzer& headerAnalyzer_;
    Messages::ValueMessageBuilder& builder_;
    bool stopping_ = false;
    // Messages are decoded as their bytes arrive whatever this says.
    [[maybe_unused]] bool waitForCompleteMessage_;
    Communication::Receiver* receiver_ = nullptr;
    Communication::LinkedBuffer* currentBuffer_ = nullptr;
    bool headerIsComplete_ = false;
    size_t blockSize_ = 0;
    bool inDecoder_ = false;
    // where the header now being read began, while it is read
    bool inHeader_ = false;
    const Communication::LinkedBuffer* headerBuffer_ = nullptr;
    size_t headerPosition_ = 0;
    bool resumeAtNextBuffer_ = false;
};

} // namespace Codecs
} // namespace Fast
