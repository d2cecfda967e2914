/*
 * Implements the buffer cycle shared by the receivers. start creates the pool and begins reading,
 * startReceive hands idle buffers to the subclass's fillBuffer while the source can read, and
 * getBuffer passes filled buffers to the servicing thread. Filled buffers move from
 * queue_.incoming_ to queue_.outgoing_ under bufferMutex_. Buffers the assembler released into
 * idleBuffers_ return to the pool at each refill, while bufferLifetimes_ owns every buffer and the
 * queues hold raw pointers.
 */
#include "Fast/Communication/Receiver.h"

#include "Fast/Communication/Assembler.h"

#include <boost/thread/lock_types.hpp>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace Fast {
namespace Communication {

bool Receiver::start(Assembler& assembler, size_t bufferSize, size_t bufferCount)
{
    assembler_ = &assembler;
    bufferSize_ = bufferSize;
    // a buffer of no bytes would be read into forever without reaching the end
    if (bufferSize == 0 || !initializeReceiver()) {
        return false;
    }
    assembler.receiverStarted(*this);
    boost::mutex::scoped_lock lock(bufferMutex_);
    for (size_t i = 0; i < bufferCount; ++i) {
        auto buffer = std::make_shared<LinkedBuffer>(bufferSize);
        bufferLifetimes_.push_back(buffer);
        idleBufferPool_.push(buffer.get());
    }
    startReceive(lock);
    return true;
}

void Receiver::startReceive(boost::mutex::scoped_lock& lock)
{
    while (canStartRead() && !stopping_) {
        LinkedBuffer* buffer = idleBufferPool_.pop();
        if (buffer == nullptr) {
            break;
        }
        ++readsInProgress_;
        // Raised before the call, so a synchronous fill that finishes at once can lower it again.
        if (!fillBuffer(buffer, lock)) {
            idleBufferPool_.push(buffer);
            --readsInProgress_;
            sourceEnded_ = true;
            stop();
            break;
        }
    }
}

void Receiver::queueFilled(LinkedBuffer* buffer)
{
    queue_.push(buffer);
}

void Receiver::returnToPool(LinkedBuffer* buffer)
{
    idleBufferPool_.push(buffer);
}

LinkedBuffer* Receiver::getBuffer(bool wait)
{
    if (LinkedBuffer* buffer = queue_.outgoing_.pop()) {
        return buffer;
    }
    while (true) {
        {
            boost::mutex::scoped_lock lock(bufferMutex_);
            // Buffers the assembler released rejoin the pool before new reads start.
            idleBufferPool_.push(idleBuffers_);
            if (!stopping_) {
                startReceive(lock);
            }
            // a stop from another thread may not find us asleep yet: wake up now and then
            while (wait && !stopping_ && queue_.incoming_.isEmpty()) {
                queue_.condition_.timed_wait(lock, boost::posix_time::milliseconds(50));
            }
            // Everything that arrived moves to outgoing_ in one step, so later calls pop without
            // the lock until it drains.
            queue_.outgoing_.push(queue_.incoming_);
        }
        if (LinkedBuffer* buffer = queue_.outgoing_.pop()) {
            return buffer;
        }
        // Without wait this returns null when nothing was filled; with wait it returns null only
        // once stopping.
        if (!wait || stopping_) {
            return nullptr;
        }
    }
}

} // namespace Communication
} // namespace Fast
