#include "src/receivers/live_output.h"

#include <boost/asio/post.hpp>

namespace receivers {

LiveOutput::LiveOutput(boost::asio::io_context* holdFlushesOn, Now now)
    : std::ostream(nullptr)
    , buf_(holdFlushesOn, now)
{
    init(&buf_);
}

LiveOutput::~LiveOutput()
{
    buf_.close();
}

bool LiveOutput::open(const std::string& name)
{
    if (!buf_.OpenTruncated(name)) {
        setstate(std::ios::failbit);
        return false;
    }
    clear();
    return true;
}

LiveOutput::Buf::Buf(boost::asio::io_context* context, Now now)
    : context_(context)
    , now_(now)
    , lastWrite_(now())
{}

int LiveOutput::Buf::sync()
{
    if (context_ == nullptr) {
        return WriteOut();
    }
    if (failed_) {
        failed_ = false;
        return -1;
    }
    ++flushes_;
    if (!turnPosted_) {
        turnPosted_ = true;
        seen_ = flushes_;
        // Behind every completion that is ready now, among them the connection's next
        // datagram when one is waiting.
        boost::asio::post(*context_, [this] { Turn(); });
    }
    return 0;
}

void LiveOutput::Buf::Turn()
{
    const bool drained = seen_ == flushes_;
    seen_ = flushes_;
    const Clock::time_point now = now_();
    if (drained || now - lastWrite_ >= kFlushInterval) {
        lastWrite_ = now;
        failed_ = WriteOut() != 0 || failed_;
    }
    if (drained) {
        turnPosted_ = false;
    } else {
        boost::asio::post(*context_, [this] { Turn(); });
    }
}

} // namespace receivers
