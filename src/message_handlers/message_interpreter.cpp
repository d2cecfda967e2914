/*
 * Turns each decoded message into output. consumeMessage appends the enabled side-channel values
 * (a timestamp, and the delay since the message's SendingTime) to the shared buffer and counts the
 * message. When a formatter is set, it then formats the buffer and then the message. CalcTimeDiff
 * reads SendingTime into a reused member string and parses it with the time_text reader.
 */
#include "src/message_handlers/message_interpreter.h"

#include <mutex>
#include <stdexcept>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "src/message_handlers/gap_hunter.h"
#include "src/message_handlers/time_text.h"
#include "src/utils.h"

namespace Fast {
namespace Examples {

MessageInterpreter::MessageInterpreter(bool isMcs, bool isTimeDiff, Log::LockWriter& out,
    std::shared_ptr<MessageCounter> msgCounter, const std::string&, int64_t, const BrenwickFlags&,
    Log::LockLogger& logger)
    : QuendalMessageConsumer(logger)
    , isMcs_(isMcs)
    , isTimeDiff_(isTimeDiff)
    , out_(out)
    , pMsgCounter_(std::move(msgCounter))
{}

void MessageInterpreter::decodingStopped()
{
    // Held so that this line does not interleave with other writes to the shared writer.
    std::lock_guard<Log::LockWriter> lock(out_);
    out_ << "End of data" << std::endl;
}

bool MessageInterpreter::consumeMessage(Messages::Message&)
{
    // Only the overload with a template id is served; reaching this one is treated as a program
    // error.
    throw std::runtime_error("MessageInterpreter::consumeMessage is not implemented!");
}

bool MessageInterpreter::consumeMessage(template_id_t templateId, Messages::Message& message)
{
    static const std::string kTs = "ts";
    static const std::string kTsDiff = "ts_diff";
    static const std::string kTemplateId = "TemplateID";

    if (isMcs_ && exdata_buffer_) {
        exdata_buffer_->push_back(kTs, utils::timestamp_mcs());
    }
    if (isTimeDiff_ && exdata_buffer_) {
        exdata_buffer_->push_back(kTsDiff, CalcTimeDiff(message));
    }
    if (pMsgCounter_) {
        pMsgCounter_->Count();
    }
    if (!formatter_) {
        if (exdata_buffer_) {
            exdata_buffer_->clear(); // nothing will print them
        }
        return true;
    }
    if (exdata_buffer_) {
        exdata_buffer_->push_back(kTemplateId, static_cast<int64_t>(templateId));
        formatter_->format(*exdata_buffer_);
    }
    formatter_->format(message);
    return true;
}

int64_t MessageInterpreter::CalcTimeDiff(Messages::Message& message)
{
    // Taken before the field is decoded and parsed, so that this work is not counted in the delay.
    const boost::posix_time::ptime now = boost::posix_time::microsec_clock::universal_time();
    sendingTime_.clear();
    DecodeSendingTime(message, sendingTime_);
    // The two-digit year, the rest of the date, the time and six fraction digits make 18; any
    // other length gives no delay.
    if (sendingTime_.size() != 18) {
        return 0;
    }
    // yymmddhhmmssffffff of the 2000s
    sendingTime_.insert(0, "20");
    boost::posix_time::ptime sent;
    if (!ParseUndelimitedDateTime(sendingTime_, sent)) {
        if (!timeErrorReported_) {
            // Set before logging, so only the first unreadable time this interpreter sees is
            // reported.
            timeErrorReported_ = true;
            LogError(logger_, "Unreadable time, its delay counts as 0: ", sendingTime_.substr(2));
        }
        return 0;
    }
    // Negative when the sending time lies after the local clock.
    return (now - sent).total_microseconds();
}

} // namespace Examples
} // namespace Fast
