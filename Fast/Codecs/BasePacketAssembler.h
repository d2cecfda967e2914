#pragma once
#include "Fast/Codecs/DataSource.h"
#include "Fast/Codecs/HeaderAnalyzer.h"
#include "Fast/Communication/Assembler.h"
#include "Fast/Messages/ValueMessageBuilder.h"

#include <cstddef>

namespace Fast {
namespace Codecs {

// Decodes each buffer as one self-contained packet: a packet header, then messages each
// behind a message header, none of them reaching into the next packet.
class BasePacketAssembler : public Communication::Assembler, public DataSource
{
public:
    BasePacketAssembler(TemplateRegistryCPtr registry, HeaderAnalyzer& packetHeaderAnalyzer,
        HeaderAnalyzer& messageHeaderAnalyzer, Messages::ValueMessageBuilder& builder);
    ~BasePacketAssembler() override = default;

    void receiverStarted(Communication::Receiver& receiver) override;
    void receiverStopped(Communication::Receiver& receiver) override;
    bool getBuffer(const unsigned char*& buffer, size_t& size) override;

    // False when an error report says decoding must stop.
    bool decodeBuffer(const unsigned char* buffer, size_t size);

protected:
    // Empties the data source so the next packet starts clean.
    void dropPacket();

private:
    void logPacket(const unsigned char* buffer, size_t size);

    HeaderAnalyzer& packetHeaderAnalyzer_;
    HeaderAnalyzer& messageHeaderAnalyzer_;
    Messages::ValueMessageBuilder& builder_;
    const unsigned char* buffer_ = nullptr;
    size_t bufferSize_ = 0;
    size_t packetCount_ = 0;
};

} // namespace Codecs
} // namespace Fast
