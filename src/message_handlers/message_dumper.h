#pragma once
#include "src/log/lock_logger.h"
#include "src/message_handlers/message_counter.h"
#include "src/message_handlers/message_handler_interface.h"

#include <boost/iostreams/filtering_stream.hpp>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

// Appends every received block unchanged to a connection's dump file, ".dump" or gzip
// compressed ".gz". The first failed write (a full disk) is reported once to the logger.
class MessageDumper : public IMessageHandler
{
public:
    // Throws std::invalid_argument "Can't open file: " + path when the file cannot be made.
    MessageDumper(
        const std::string& dumpName, std::shared_ptr<MessageCounter> msgCounter, bool isGzip, Log::LockLogger& logger);
    ~MessageDumper() override;
    MessageDumper(const MessageDumper&) = delete;
    MessageDumper& operator=(const MessageDumper&) = delete;

    void OnMessage(const char* data, uint64_t size) override;

private:
    void ReportWriteFailure();

    bool isGzip_;
    std::ofstream of_;
    boost::iostreams::filtering_ostream filteringOut_;
    std::shared_ptr<MessageCounter> msgCounter_;
    std::string path_;
    Log::LockLogger& logger_;
    bool writeFailed_ = false;
};
