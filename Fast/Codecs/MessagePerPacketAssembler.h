#pragma once
#include "Fast/Codecs/BasePacketAssembler.h"
#include "Fast/Communication/Receiver.h"

namespace Fast {
namespace Codecs {

// Decodes each filled buffer of its receiver as one packet.
class MessagePerPacketAssembler : public BasePacketAssembler
{
public:
    using BasePacketAssembler::BasePacketAssembler;
    ~MessagePerPacketAssembler() override = default;

    bool serviceQueue(Communication::Receiver& receiver) override;
};

} // namespace Codecs
} // namespace Fast
