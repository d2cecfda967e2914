#pragma once
#include "Fast/Communication/AsioService.h"
#include "Fast/Communication/Receiver.h"

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>

namespace Fast {
namespace Communication {

// A receiver whose reads complete on an I/O context; each completion runs the assembler at
// once, on the thread that runs the context.
class AsynchReceiver : public Receiver
{
public:
    // The error of a message that runs past its datagram while another receiver on the
    // same thread waits for the rest of one.
    static constexpr const char* kWaitRefused = "Message runs past the end of its datagram while another connection "
                                                "waits for the rest of one; message dropped";

    explicit AsynchReceiver(boost::asio::io_context& ioContext)
        : ioService_(ioContext)
    {}
    ~AsynchReceiver() override;

    void run() override { ioService_.run(); }
    // Waits for the next filled buffer while a message is incomplete; false once this
    // receiver or the context it runs on has stopped. While another receiver waits on this
    // thread it throws kWaitRefused instead of waiting: its wait would run nested inside
    // the other one and hold that one back until its own buffer came.
    bool waitBuffer() override;
    // Never blocks the thread that runs the context: waiting goes through waitBuffer.
    LinkedBuffer* getBuffer(bool wait) override;

    // Completion of a read started by fillBuffer.
    void handleReceive(const boost::system::error_code& error, LinkedBuffer* buffer, size_t bytesReceived);

    boost::asio::io_context& ioContext() { return ioService_.ioContext(); }

protected:
    AsioService ioService_;

private:
    // Runs the assembler over what is queued until nothing is left; this thread is the
    // servicing one.
    void service();
    // The receiver, or the context it runs on, has stopped.
    bool ended() { return stopping_ || ioService_.ioContext().stopped(); }
};

} // namespace Communication
} // namespace Fast
