/*
 * Logs one Error line naming the output file the first time the stream is found failed; later
 * failures stay silent.
 */
#include "src/message_handlers/message_formatter.h"

#include <mutex>

namespace messages {

void MsgFormatter::WatchOutput(const std::string& fileName, Log::LockLogger& logger)
{
    fileName_ = fileName;
    logger_ = &logger;
    if (!outputFailed_ && !out_) {
        ReportOutputFailure("Can't open file: ");
    }
}

void MsgFormatter::ReportOutputFailure(const char* what)
{
    // Set before logging, so CheckOutput never reports again.
    outputFailed_ = true;
    std::lock_guard<Log::LockLogger> lock(*logger_);
    *logger_ << Log::Error << what << fileName_ << std::endl;
}

} // namespace messages
