/*
 * Decodes each received buffer as one self-contained packet. decodeBuffer stores the buffer as a
 * pending run, which getBuffer hands to the DataSource side once and then reports as end of data.
 * The packet header is analyzed first, then message headers and messages in turn until no bytes
 * remain. dropPacket clears the run and the read position at every exit, so nothing carries into
 * the next packet.
 */
#include "Fast/Codecs/BasePacketAssembler.h"

#include <exception>
#include <new>
#include <string>

namespace Fast {
namespace Codecs {

BasePacketAssembler::BasePacketAssembler(TemplateRegistryCPtr registry, HeaderAnalyzer& packetHeaderAnalyzer,
    HeaderAnalyzer& messageHeaderAnalyzer, Messages::ValueMessageBuilder& builder)
    : Communication::Assembler(std::move(registry), builder)
    , packetHeaderAnalyzer_(packetHeaderAnalyzer)
    , messageHeaderAnalyzer_(messageHeaderAnalyzer)
    , builder_(builder)
{}

void BasePacketAssembler::receiverStarted(Communication::Receiver& /*receiver*/)
{
    if (builder_.wantLog(QF_LOG_INFO)) {
        builder_.logMessage(QF_LOG_INFO, "Receiver started");
    }
}

void BasePacketAssembler::receiverStopped(Communication::Receiver& /*receiver*/) {}

bool BasePacketAssembler::getBuffer(const unsigned char*& buffer, size_t& size)
{
    // Hands the run out once and clears it, so the next call returns false and reading stops at
    // the packet's end. A zero size also returns false.
    buffer = buffer_;
    size = bufferSize_;
    buffer_ = nullptr;
    bufferSize_ = 0;
    return size != 0;
}

void BasePacketAssembler::dropPacket()
{
    buffer_ = nullptr;
    bufferSize_ = 0;
    sourceBuffer_ = nullptr;
    sourceSize_ = 0;
    sourcePosition_ = 0;
}

void BasePacketAssembler::logPacket(const unsigned char* buffer, size_t size)
{
    // Each byte becomes two hex digits and a space, with a line break after every 32nd byte. For
    // 33 bytes that is 99 characters, one break after byte 32 and the final newline, which is what
    // the reserve below allows for.
    static const char digits[] = "0123456789abcdef";
    std::string text = "Received[" + std::to_string(packetCount_) + "]: " + std::to_string(size) + " bytes\n";
    text.reserve(text.size() + size * 3 + size / 32 + 1);
    for (size_t i = 0; i < size; ++i) {
        text += digits[buffer[i] >> 4];
        text += digits[buffer[i] & 0x0f];
        text += ' ';
        if ((i + 1) % 32 == 0) {
            text += '\n';
        }
    }
    text += '\n';
    builder_.logMessage(QF_LOG_VERBOSE, text);
}

bool BasePacketAssembler::decodeBuffer(const unsigned char* buffer, size_t size)
{
    // Every packet is counted, including ones dropped below, so log labels match arrival order.
    ++packetCount_;
    if (builder_.wantLog(QF_LOG_VERBOSE)) {
        logPacket(buffer, size);
    }
    // Clears any run left from the previous packet before this buffer becomes the pending one.
    dropPacket();
    buffer_ = buffer;
    bufferSize_ = size;
    try {
        size_t blockSize = 0;
        bool skip = false;
        // The analyzer reads through this object. On failure the packet is dropped but true is
        // returned, so the next packet is still decoded.
        if (!packetHeaderAnalyzer_.analyzeHeader(*this, blockSize, skip)) {
            builder_.reportDecodingError("Invalid header in packet.  Ignoring packet.");
            packetHeaderAnalyzer_.reset();
            dropPacket();
            return true;
        }
        if (skip) {
            dropPacket();
            return true;
        }
        // With reset_ set, every packet starts from a reset decoder, so no previous value crosses
        // packets.
        if (reset_) {
            decoder_.reset(true);
        }
        // bytesAvailable pulls the pending run through getBuffer when needed and yields 0 once it
        // is used up, which ends the loop.
        while (bytesAvailable() > 0) {
            blockSize = 0;
            skip = false;
            // A bad message header discards only the rest of the packet; messages already decoded
            // stay delivered.
            if (!messageHeaderAnalyzer_.analyzeHeader(*this, blockSize, skip)) {
                builder_.reportDecodingError("Invalid message header.  Ignoring remainder of packet.");
                messageHeaderAnalyzer_.reset();
                dropPacket();
                break;
            }
            if (skip) {
                dropPacket();
                break;
            }
            decoder_.decodeMessage(*this, builder_);
        }
    } catch (const std::bad_alloc&) {
        // no fault of the data: it ends the run (see StreamingAssembler)
        dropPacket();
        // The run is cleared first so no pointer into the caller's buffer survives the rethrow.
        throw;
    } catch (const std::exception& e) {
        // The builder's answer decides whether the caller keeps feeding packets.
        const bool goOn = builder_.reportDecodingError(e.what());
        dropPacket();
        if (!goOn) {
            return false;
        }
    }
    // Leaves no pointer into the caller's buffer after return.
    dropPacket();
    return true;
}

} // namespace Codecs
} // namespace Fast
