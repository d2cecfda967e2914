#pragma once
// What the program's message consumers share: the side-channel values of the message being
// handled and the output formatter.
#include <memory>
#include <mutex>
#include <string>

#include "src/log/lock_logger.h"
#include "src/message_handlers/message_formatter.h"
#include "src/receivers/msg_exdata_buffer.h"

namespace messages {

class QuendalMessageConsumer
{
public:
    QuendalMessageConsumer() = default;
    explicit QuendalMessageConsumer(std::shared_ptr<MsgFormatter> formatter)
        : formatter_(std::move(formatter))
    {}
    virtual ~QuendalMessageConsumer() = default;

    void SetExDataBuffer(std::shared_ptr<receivers::MsgExDataBuffer> buffer) { exdata_buffer_ = std::move(buffer); }
    void SetFormatter(std::shared_ptr<MsgFormatter> formatter) { formatter_ = std::move(formatter); }

protected:
    // One Error line: prefix and text.
    static void LogError(Log::LockLogger& logger, const char* prefix, const std::string& text)
    {
        std::lock_guard<Log::LockLogger> lock(logger);
        logger << Log::Error << prefix << text << std::endl;
    }

    std::shared_ptr<receivers::MsgExDataBuffer> exdata_buffer_;
    std::shared_ptr<MsgFormatter> formatter_;
};

} // namespace messages
