#pragma once
// The decode-mode consumer: adds the side-channel values of each message, counts it and has
// the formatter write it.
#include <cstdint>
#include <memory>
#include <string>

#include "Fast/Messages/Message.h"
#include "src/brenwick_config.h"
#include "src/log/lock_logger.h"
#include "src/message_handlers/message_counter.h"
#include "src/message_handlers/quendal_message_consumer.h"

namespace Fast {
namespace Examples {

class MessageInterpreter : public messages::QuendalMessageConsumer
{
public:
    // feedName, delay and flags are not used: the parameter list is the gap hunter's.
    MessageInterpreter(bool isMcs, bool isTimeDiff, Log::LockWriter& out, std::shared_ptr<MessageCounter> msgCounter,
        const std::string& feedName, int64_t delay, const BrenwickFlags& flags, Log::LockLogger& logger);

    bool consumeMessage(Messages::Message& message) override;
    bool consumeMessage(template_id_t templateId, Messages::Message& message) override;
    void decodingStarted() override {}
    void decodingStopped() override;

    // Microseconds from the message's 18-digit SendingTime to now; 0 when it has none or
    // it does not read as a time (reported once).
    int64_t CalcTimeDiff(Messages::Message& message);

private:
    bool isMcs_;
    bool isTimeDiff_;
    Log::LockWriter& out_;
    std::shared_ptr<MessageCounter> pMsgCounter_;
    std::string sendingTime_; // reused for every message
    bool timeErrorReported_ = false;
};

} // namespace Examples
} // namespace Fast
