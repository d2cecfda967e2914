#pragma once
// What the program's message consumers share: the decoder's logger hooks, the side-channel
// values of the message being handled and the output formatter.
#include <memory>
#include <mutex>
#include <string>

#include "Fast/Messages/MessageConsumer.h"
#include "src/log/lock_logger.h"
#include "src/message_handlers/message_formatter.h"
#include "src/receivers/msg_exdata_buffer.h"

namespace messages {

class QuendalMessageConsumer : public Fast::Codecs::MessageConsumer
{
public:
    explicit QuendalMessageConsumer(Log::LockLogger& logger)
        : logger_(logger)
    {}
    ~QuendalMessageConsumer() override = default;

    // Warnings and worse are logged as Error lines; decoding and communication errors too,
    // and they stop nothing.
    bool wantLog(LogLevel level) override { return level <= logLevel_; }
    bool logMessage(LogLevel level, const std::string& logMessage) override
    {
        if (wantLog(level)) {
            LogError(logger_, "", logMessage);
        }
        return true;
    }
    bool reportDecodingError(const std::string& errorMessage) override
    {
        LogError(logger_, "Decoding error: ", errorMessage);
        return false;
    }
    bool reportCommunicationError(const std::string& errorMessage) override
    {
        LogError(logger_, "Communication error: ", errorMessage);
        return false;
    }

    void SetExDataBuffer(std::shared_ptr<receivers::MsgExDataBuffer> buffer) { exdata_buffer_ = std::move(buffer); }
    void SetFormatter(std::shared_ptr<MsgFormatter> formatter) { formatter_ = std::move(formatter); }

protected:
    // One Error line: prefix and text.
    static void LogError(Log::LockLogger& logger, const char* prefix, const std::string& text)
    {
        std::lock_guard<Log::LockLogger> lock(logger);
        logger << Log::Error << prefix << text << std::endl;
    }

    Log::LockLogger& logger_;
    std::shared_ptr<receivers::MsgExDataBuffer> exdata_buffer_;
    std::shared_ptr<MsgFormatter> formatter_;

private:
    LogLevel logLevel_ = QF_LOG_WARNING;
};

} // namespace messages
