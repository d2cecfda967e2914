#include "Fast/Communication/AsynchReceiver.h"

#include "Fast/Common/StandardError.h"
#include "Fast/Communication/Assembler.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace Fast {
namespace Communication {

namespace {
// A wait on the thread that runs the context: only one at a time, since a second one would
// run nested inside the first and hold it until its own rest came.
thread_local bool tWaiting = false;

class WaitOnThisThread
{
public:
    WaitOnThisThread() { tWaiting = true; }
    ~WaitOnThisThread() { tWaiting = false; }
    WaitOnThisThread(const WaitOnThisThread&) = delete;
    WaitOnThisThread& operator=(const WaitOnThisThread&) = delete;
};
} // namespace

AsynchReceiver::~AsynchReceiver()
{
    stopping_ = true;
}

void AsynchReceiver::handleReceive(const boost::system::error_code& error, LinkedBuffer* buffer, size_t bytesReceived)
{
    boost::mutex::scoped_lock lock(bufferMutex_);
    --readsInProgress_;
    if (error || bytesReceived == 0 || paused_) {
        returnToPool(buffer);
        if (error && !paused_ && !stopping_ && !assembler_->reportCommunicationError(error.message())) {
            stop();
        }
        if (!stopping_) {
            startReceive(lock);
        }
        return;
    }
    buffer->setUsed(bytesReceived);
    queueFilled(buffer);
    // Busy: the servicing thread takes it, possibly this one further out, waiting in the
    // middle of a message.
    const bool serviceHere = queue_.startService();
    if (!stopping_) {
        startReceive(lock);
    }
    if (serviceHere) {
        lock.unlock();
        service();
    }
}

void AsynchReceiver::service()
{
    while (true) {
        bool goOn = true;
        if (!stopping_) {
            try {
                goOn = assembler_->serviceQueue(*this);
            } catch (...) {
                boost::mutex::scoped_lock lock(bufferMutex_);
                queue_.busy_ = false;
                throw;
            }
        }
        if (!goOn) {
            stop();
        }
        boost::mutex::scoped_lock lock(bufferMutex_);
        idleBufferPool_.push(idleBuffers_);
        if (!stopping_) {
            startReceive(lock);
        }
        if (stopping_ || !queue_.refresh()) {
            queue_.busy_ = false;
            return;
        }
    }
}

bool AsynchReceiver::waitBuffer()
{
    boost::asio::io_context& io = ioService_.ioContext();
    std::optional<WaitOnThisThread> wait;
    while (!ended()) {
        if (!queue_.outgoing_.isEmpty()) {
            return true;
        }
        {
            boost::mutex::scoped_lock lock(bufferMutex_);
            idleBufferPool_.push(idleBuffers_);
            startReceive(lock);
            if (!queue_.incoming_.isEmpty()) {
                queue_.outgoing_.push(queue_.incoming_);
                return true;
            }
            if (!wait) {
                if (tWaiting) {
                    // The assembler reports it and goes on with the next buffer.
                    throw std::runtime_error(kWaitRefused);
                }
                wait.emplace();
            }
            if (!io.get_executor().running_in_this_thread()) {
                // Reads complete on another thread. A stop of the context elsewhere
                // signals nothing here, hence the bounded wait.
                queue_.condition_.timed_wait(lock, boost::posix_time::milliseconds(50));
                continue;
            }
        }
        // This thread runs the context: the rest comes through one of its completions,
        // which may belong to any receiver on it. A stopped context returns at once, and
        // the loop ends on ended().
        try {
            io.run_one();
        } catch (const std::exception& e) {
            // another receiver's failure, not this message's
            Common::writeErrorLine(e.what());
        }
    }
    return false;
}

LinkedBuffer* AsynchReceiver::getBuffer(bool wait)
{
    if (!wait) {
        return Receiver::getBuffer(false);
    }
    while (waitBuffer()) {
        if (LinkedBuffer* buffer = Receiver::getBuffer(false)) {
            return buffer;
        }
    }
    return nullptr;
}

} // namespace Communication
} // namespace Fast
