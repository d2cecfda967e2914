#pragma once
#include "Fast/Common/Logger.h"
#include "Fast/Common/Types.h"
#include "Fast/Messages/Message.h"

namespace Fast {
namespace Codecs {
// Implemented by the program to receive decoded messages, errors and log requests.
class MessageConsumer : public Common::Logger
{
public:
    ~MessageConsumer() override = default;
    // The message is valid only during the call.
    virtual bool consumeMessage(Messages::Message& message) = 0;
    // The message and the id of the template that decoded it; valid only during the call.
    virtual bool consumeMessage(template_id_t templateId, Messages::Message& message) = 0;
    virtual void decodingStarted() = 0;
    virtual void decodingStopped() = 0;
};
} // namespace Codecs
} // namespace Fast
