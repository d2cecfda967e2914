/*
 * Formats the gap hunter's gap, out-of-order and duplicate reports and writes each one twice: to
 * the connection's writer under its lock, then to the process logger with the feed name added.
 * OnGap keeps a running loss total, so the reported packet loss covers the whole run and not only
 * the latest gap.
 */
#include "src/message_handlers/gap_printer.h"

#include <iomanip>
#include <mutex>
#include <sstream>

#include <boost/date_time/posix_time/posix_time.hpp>

GapPrinter::GapPrinter(const std::string& feedName, Log::LockWriter& out, Log::LockLogger& logger)
    : feedName_(feedName)
    , out_(out)
    , logger_(logger)
{}

void GapPrinter::Out(const boost::posix_time::ptime& time, const std::string& text)
{
    const std::string stamp = boost::posix_time::to_simple_string(time);
    {
        // The writer's lock is released before the logger's lock is taken, so the two locks are
        // never held together.
        std::lock_guard<Log::LockWriter> lock(out_);
        out_ << stamp << ": " << text << std::endl;
    }
    std::lock_guard<Log::LockLogger> lock(logger_);
    logger_ << Log::Info << stamp << ": " << feedName_ << ", " << text << std::endl;
}

void GapPrinter::OnGap(const Gap& gap, uint64_t received)
{
    // loss_ grows by every gap's size and is never reset.
    loss_ += gap.size_;
    // The sort runs on a copy because the caller's gap is const.
    Gap sorted = gap;
    sorted.SortOutOfOrderSeqNums();
    const double total = static_cast<double>(loss_) + static_cast<double>(received);
    // An example: loss_ 5 and received 995 give 5 * 100 / 1000 = 0.50000 %. A zero total gives 0
    // and avoids a division by zero.
    const double percent = total > 0 ? static_cast<double>(loss_) * 100.0 / total : 0.0;
    std::ostringstream text;
    text << sorted << '\n'
         << "Overall: received=" << received << ", lost=" << loss_ << ", packet loss=" << std::fixed
         << std::setprecision(5) << percent << " %";
    Out(gap.receiveTime_, text.str());
}

void GapPrinter::OutOfSequence(const char* what, const boost::posix_time::ptime& time, const std::string& sendingTime,
    uint64_t prevSeqNum, uint64_t seqNum)
{
    std::ostringstream text;
    // The "what" text supplies the separator and the opening of the parenthesis that this line
    // closes.
    text << "SendingTime: " << sendingTime << what << prevSeqNum << ", " << seqNum << ")";
    Out(time, text.str());
}

void GapPrinter::OnOutOfOrder(
    const boost::posix_time::ptime& time, const std::string& sendingTime, uint64_t prevSeqNum, uint64_t seqNum)
{
    OutOfSequence(", Incorrect message order: (prev. MsgSeqNum=", time, sendingTime, prevSeqNum, seqNum);
}

void GapPrinter::OnDuplicate(
    const boost::posix_time::ptime& time, const std::string& sendingTime, uint64_t prevSeqNum, uint64_t seqNum)
{
    OutOfSequence(", Message duplicate: (prev. MsgSeqNum=", time, sendingTime, prevSeqNum, seqNum);
}
