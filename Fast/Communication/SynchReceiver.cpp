#include "Fast/Communication/SynchReceiver.h"

#include "Fast/Communication/Assembler.h"

namespace Fast {
namespace Communication {

SynchReceiver::~SynchReceiver()
{
    stopping_ = true;
}

void SynchReceiver::run()
{
    while (tryServiceQueue() != 0 || !stopping_) {}
}

size_t SynchReceiver::tryServiceQueue()
{
    if (assembler_ == nullptr || refused_) {
        return 0;
    }
    // After a stop, only what the source filled before its end is still serviced.
    auto mayService = [this] { return !stopping_ || sourceEnded_; };
    {
        boost::mutex::scoped_lock lock(bufferMutex_);
        if (queue_.busy_ || !mayService()) {
            return 0;
        }
        if (!queue_.startService()) {
            if (stopping_) {
                return 0;
            }
            // a synchronous source fills only when asked; one that gives nothing never will
            idleBufferPool_.push(idleBuffers_);
            startReceive(lock);
            if (!queue_.startService()) {
                if (readsInProgress_ == 0) {
                    stop();
                }
                return 0;
            }
        }
    }
    size_t passes = 0;
    while (true) {
        if (!mayService() || refused_) {
            boost::mutex::scoped_lock lock(bufferMutex_);
            queue_.busy_ = false;
            return passes;
        }
        ++passes;
        bool goOn = false;
        try {
            goOn = assembler_->serviceQueue(*this);
        } catch (...) {
            // whatever escapes ends the stream; leave nothing marked as being serviced
            refused_ = true;
            stop();
            boost::mutex::scoped_lock lock(bufferMutex_);
            queue_.busy_ = false;
            throw;
        }
        if (!goOn) {
            refused_ = true;
            stop();
        }
        boost::mutex::scoped_lock lock(bufferMutex_);
        idleBufferPool_.push(idleBuffers_);
        if (!stopping_) {
            startReceive(lock);
        }
        if (refused_ || !queue_.refresh()) {
            queue_.busy_ = false;
            return passes;
        }
    }
}

} // namespace Communication
} // namespace Fast
