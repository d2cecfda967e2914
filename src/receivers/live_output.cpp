/*
 * An output stream whose flushes either write out at once or, with an I/O context, are held by a
 * Buf until a turn of that context sees no newer flush or kFlushInterval has passed since the last
 * write. CurrentFileWait hands other threads a closure that shares the Current state through a
 * shared_ptr, so it still works after the output is gone. The closure posts a write-out onto the
 * context and sleeps until that write-out or Settle has run. Settle writes out what is held,
 * clears the context and buffer in Current, and wakes every waiter.
 */
#include "src/receivers/live_output.h"

#include <boost/asio/post.hpp>

#include <algorithm>

namespace receivers {

LiveOutput::LiveOutput(boost::asio::io_context* holdFlushesOn, Now now)
    : std::ostream(nullptr)
    , buf_(holdFlushesOn, now)
    , current_(std::make_shared<Current>())
{
    // The base was built with no buffer because buf_ is constructed after it; the stream may only
    // use buf_ from here on.
    init(&buf_);
    // Without a context every flush goes through at once: a wait has nothing to wait for.
    current_->context = holdFlushesOn;
    current_->buf = &buf_;
}

LiveOutput::~LiveOutput()
{
    // Settle runs before close, so held output reaches the file and no waiter keeps sleeping on an
    // output being destroyed.
    Settle();
    buf_.close();
}

std::function<void()> LiveOutput::CurrentFileWait()
{
    return [current = current_] {
        std::unique_lock lock(current->mutex);
        if (current->context == nullptr) {
            return;
        }
        // Each wait takes the next ticket and returns once a write-out posted for that ticket or a
        // later one has run.
        const uint64_t ticket = ++current->asked;
        boost::asio::post(*current->context, [current, ticket] {
            std::lock_guard lock(current->mutex);
            if (current->buf != nullptr) {
                current->buf->WriteNow();
            }
            current->done = std::max(current->done, ticket);
            current->written.notify_all();
        });
        current->written.wait(lock, [&] { return current->context == nullptr || current->done >= ticket; });
    };
}

void LiveOutput::Settle()
{
    std::lock_guard lock(current_->mutex);
    // A null buf means Settle has already run; an unopened file has nothing to write.
    if (current_->buf != nullptr && buf_.is_open()) {
        buf_.WriteNow();
    }
    current_->buf = nullptr;
    current_->context = nullptr;
    current_->written.notify_all();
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
    // A held write that failed is reported by this flush as -1, so the stream sees the error one
    // flush late, and only once.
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
    // Drained means no flush came since the last turn, e.g. seen_ 5 and flushes_ 7 repost without
    // writing, unless 100 ms have passed.
    const bool drained = seen_ == flushes_;
    seen_ = flushes_;
    const Clock::time_point now = now_();
    if (drained || now - lastWrite_ >= kFlushInterval) {
        lastWrite_ = now;
        WriteNow();
    }
    if (drained) {
        turnPosted_ = false;
    } else {
        boost::asio::post(*context_, [this] { Turn(); });
    }
}

} // namespace receivers
