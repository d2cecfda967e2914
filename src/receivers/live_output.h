#pragma once
#include "src/receivers/file_output.h"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

namespace receivers {

// Output file of a live connection. The formatters flush after every record so that the
// file is current; a write per record would cost more than decoding it. With an I/O context
// given, a flush is held until a turn of that context writes no further record: the
// connection has then taken every datagram waiting for it, so the file is current whenever
// the feed pauses. Under continuous traffic the held output goes out at least every
// kFlushInterval. Records must then be written on the thread that runs the context. Without
// a context (a report written from several threads) every flush goes through at once.
class LiveOutput : public std::ostream
{
public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();

    static constexpr std::chrono::milliseconds kFlushInterval { 100 };

    explicit LiveOutput(boost::asio::io_context* holdFlushesOn, Now now = &Clock::now);
    ~LiveOutput() override;
    LiveOutput(const LiveOutput&) = delete;
    LiveOutput& operator=(const LiveOutput&) = delete;

    // Opens name for writing in binary, truncating it; false when it cannot be opened.
    bool open(const std::string& name);
    bool is_open() const { return buf_.is_open(); }

    // A wait, for other threads, until the file holds every record written before it began:
    // a write-out is posted behind the context's current work, so the records of a datagram
    // whose handling has begun are in the file when the wait returns. Once the writing has
    // ended (Settle, or the output is gone) it returns at once. The wait may outlive the output.
    std::function<void()> CurrentFileWait();
    // Writes out everything held and releases every wait. For the thread that runs the
    // context, or any thread once that one has ended for good.
    void Settle();

private:
    class Buf : public BlockFileBuf
    {
    public:
        Buf(boost::asio::io_context* context, Now now);
        void WriteNow() { failed_ = WriteOut() != 0 || failed_; }

    protected:
        int sync() override;

    private:
        // One turn of the context after a held flush.
        void Turn();

        boost::asio::io_context* context_;
        Now now_;
        Clock::time_point lastWrite_;
        uint64_t flushes_ = 0; // flushes asked for
        uint64_t seen_ = 0; // of them, seen by the last turn
        bool turnPosted_ = false;
        bool failed_ = false; // a held flush failed: the next one reports it
    };

    // What a wait shares with the output; context null once the writing has ended.
    struct Current
    {
        std::mutex mutex;
        std::condition_variable written;
        boost::asio::io_context* context = nullptr;
        Buf* buf = nullptr;
        uint64_t asked = 0;
        uint64_t done = 0;
    };

    Buf buf_;
    std::shared_ptr<Current> current_;
};

} // namespace receivers
