/*
 * Runs a receiver's buffers as one byte stream: serviceQueue binds the receiver, serviceMessages
 * alternates header analysis and message decoding, and getBuffer, the DataSource hook that
 * supplies bytes, swaps in the next buffer. Between messages getBuffer does not block, so
 * serviceQueue returns once the queue is empty; inside a message or a begun header it waits.
 * Decoding errors go to the builder, which decides whether the stream goes on.
 */
#include "Fast/Codecs/StreamingAssembler.h"

#include "Fast/Common/Exceptions.h"

#include <exception>
#include <new>

namespace Fast {
namespace Codecs {

StreamingAssembler::StreamingAssembler(TemplateRegistryCPtr registry, HeaderAnalyzer& headerAnalyzer,
    Messages::ValueMessageBuilder& builder, bool waitForCompleteMessage)
    : Communication::Assembler(std::move(registry), builder)
    , headerAnalyzer_(headerAnalyzer)
    , builder_(builder)
    , waitForCompleteMessage_(waitForCompleteMessage)
{}

void StreamingAssembler::receiverStarted(Communication::Receiver& /*receiver*/)
{
    if (builder_.wantLog(QF_LOG_INFO)) {
        builder_.logMessage(QF_LOG_INFO, "Start receiver.");
    }
}

void StreamingAssembler::receiverStopped(Communication::Receiver& /*receiver*/) {}

bool StreamingAssembler::headerStarted() const
{
    // Example: a header that began at position 10 of buffer A counts as started once the position
    // is 12 or the buffer has changed; still at 10 in A, none of it was read.
    return inHeader_ && (currentBuffer_ != headerBuffer_ || sourcePosition_ != headerPosition_);
}

void StreamingAssembler::dropCurrentBuffer()
{
    if (currentBuffer_ != nullptr && receiver_ != nullptr) {
        receiver_->releaseBuffer(currentBuffer_);
        currentBuffer_ = nullptr;
    }
    sourceBuffer_ = nullptr;
    sourceSize_ = 0;
    sourcePosition_ = 0;
}

bool StreamingAssembler::getBuffer(const unsigned char*& buffer, size_t& size)
{
    size = 0;
    if (receiver_ == nullptr) {
        throw UsageError("Internal Error", "StreamingAssembler::readByte called in the wrong scope.");
    }
    // Inside a message, or inside a header already begun, the rest must come.
    const bool wait = inDecoder_ || headerStarted();
    // The previous buffer goes back before the next is fetched, so no buffer is held after its
    // bytes are used up.
    if (currentBuffer_ != nullptr) {
        receiver_->releaseBuffer(currentBuffer_);
        currentBuffer_ = nullptr;
    }
    if (wait && !receiver_->waitBuffer()) {
        return false;
    }
    Communication::LinkedBuffer* next = receiver_->getBuffer(wait);
    // an empty buffer carries nothing; pass it back rather than end the stream on it
    while (next != nullptr && next->used() == 0) {
        receiver_->releaseBuffer(next);
        next = receiver_->getBuffer(wait);
    }
    if (next == nullptr) {
        return false;
    }
    currentBuffer_ = next;
    buffer = next->get();
    size = next->used();
    return true;
}

int StreamingAssembler::messageAvailable()
{
    return stopping_ ? -1 : bytesAvailable();
}

bool StreamingAssembler::serviceQueue(Communication::Receiver& receiver)
{
    // receiver_ is set only for this call; getBuffer throws UsageError outside it.
    receiver_ = &receiver;
    const bool result = serviceMessages();
    receiver_ = nullptr;
    return result;
}

bool StreamingAssembler::serviceMessages()
{
    while (true) {
        if (stopping_) {
            return false;
        }
        try {
            if (!headerIsComplete_) {
                bool skip = false;
                inHeader_ = true;
                headerBuffer_ = currentBuffer_;
                // Where the header begins, so headerStarted can tell whether any of it was
                // consumed.
                headerPosition_ = sourcePosition_;
                headerIsComplete_ = headerAnalyzer_.analyzeHeader(*this, blockSize_, skip);
                inHeader_ = false;
                // With the header incomplete, headerIsComplete_ stays false and the next call
                // analyzes again; true is returned unless stopping, so the caller keeps servicing.
                if (!headerIsComplete_ || stopping_) {
                    return !stopping_;
                }
            }
            blockSize_ = 0;
            headerIsComplete_ = false;
            // The header flag is already cleared, so after returning here for lack of bytes the
            // next call begins with a new header.
            if (messageAvailable() <= 0) {
                return !stopping_;
            }
            inDecoder_ = true;
            if (reset_) {
                decoder_.reset(true);
            }
            decoder_.decodeMessage(*this, builder_);
            inDecoder_ = false;
        } catch (const std::bad_alloc&) {
            // No fault of the data, and reporting it needs memory the message still holds:
            // the stream ends here, and whoever runs it ends the run.
            inHeader_ = false;
            inDecoder_ = false;
            stopping_ = true;
            dropCurrentBuffer();
            throw;
        } catch (const std::exception& e) {
            inHeader_ = false;
            inDecoder_ = false;
            // The builder decides: false stops the stream for good, true loops on to the next
            // header.
            if (!builder_.reportDecodingError(e.what())) {
                stopping_ = true;
                dropCurrentBuffer();
                return false;
            }
            // Otherwise the next header is read right after the bytes the failed message consumed.
            if (resumeAtNextBuffer_) {
                dropCurrentBuffer();
            }
        }
    }
}

} // namespace Codecs
} // namespace Fast
