#pragma once
// Base of the decoded-output and recovery formatters: writes nothing itself.
#include <ostream>
#include <string>

#include "Fast/Messages/Message.h"
#include "src/log/lock_logger.h"
#include "src/receivers/msg_exdata_buffer.h"
#include "src/recovery/fix_tags.h"

namespace messages {

class MsgFormatter
{
public:
    explicit MsgFormatter(std::ostream& out)
        : out_(out)
    {}
    virtual ~MsgFormatter() = default;
    MsgFormatter(const MsgFormatter&) = delete;
    MsgFormatter& operator=(const MsgFormatter&) = delete;

    virtual void format(fix_message_t&) {}
    // Writes nothing, but drops the entries so they cannot pile up while nothing prints them.
    virtual void format(receivers::MsgExDataBuffer& buffer) { buffer.clear(); }
    virtual void format(const Fast::Messages::Message&) {}

    // Names the output file for failure reports: an Error line at once when the stream is
    // already failed (not opened), and one line at the first failed write.
    void WatchOutput(const std::string& fileName, Log::LockLogger& logger);

    // Reports a failed stream once; called after writing, also by consumers that write to
    // the same stream themselves.
    void CheckOutput()
    {
        if (logger_ != nullptr && !outputFailed_ && !out_) {
            ReportOutputFailure("Can't write file: ");
        }
    }

protected:
    std::ostream& out_;

private:
    void ReportOutputFailure(const char* what);

    std::string fileName_;
    Log::LockLogger* logger_ = nullptr;
    bool outputFailed_ = false;
};

} // namespace messages
