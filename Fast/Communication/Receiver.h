#pragma once
#include "Fast/Communication/LinkedBuffer.h"

#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Fast {
namespace Communication {

class Assembler;

// Moves raw bytes from a source into pooled buffers and hands the filled buffers, in
// arrival order, to one assembler serviced by one thread at a time.
class Receiver
{
public:
    Receiver() = default;
    virtual ~Receiver() = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Prepares the source, creates the buffers and starts reading; false when the source
    // cannot be prepared (no buffer is created and the assembler is not told).
    bool start(Assembler& assembler, size_t bufferSize, size_t bufferCount);

    virtual void stop() { stopping_ = true; }
    virtual void pause() { paused_ = true; }
    virtual void resume() { paused_ = false; }
    virtual void receiveBuffer(const unsigned char* /*data*/, size_t /*size*/) {}
    virtual void run() {}
    virtual size_t run_one() { return 0; }
    virtual size_t poll() { return 0; }
    virtual size_t poll_one() { return 0; }
    virtual void runThreads(size_t /*threadCount*/, bool /*useThisThread*/) {}
    virtual void joinThreads() {}
    virtual void resetService() {}
    // Called by an assembler before it blocks for the next buffer; false when stopping.
    virtual bool waitBuffer() { return !stopping_; }
    // Next filled buffer, or null; with wait, blocks until one is filled or the receiver stops.
    // Buffers already filled are handed out even after a stop.
    virtual LinkedBuffer* getBuffer(bool wait);
    virtual bool canStartRead() { return readsInProgress_ == 0; }

    // Servicing thread only: the assembler is done with the buffer.
    void releaseBuffer(LinkedBuffer* buffer) { idleBuffers_.push(buffer); }
    bool isStopping() const { return stopping_; }
    size_t bufferSize() const { return bufferSize_; }

protected:
    virtual bool initializeReceiver() = 0;
    // Starts or performs filling the buffer; called with bufferMutex_ held. False ends the source.
    virtual bool fillBuffer(LinkedBuffer* buffer, boost::mutex::scoped_lock& lock) = 0;

    // Starts reads into idle buffers while the source allows; bufferMutex_ held.
    void startReceive(boost::mutex::scoped_lock& lock);
    // Hands a filled buffer to the servicing thread; bufferMutex_ held.
    void queueFilled(LinkedBuffer* buffer);
    // Puts a buffer that was not filled back in the pool; bufferMutex_ held.
    void returnToPool(LinkedBuffer* buffer);

    Assembler* assembler_ = nullptr;
    std::vector<std::shared_ptr<LinkedBuffer>> bufferLifetimes_;
    boost::mutex bufferMutex_;
    SingleServerBufferQueue queue_;
    BufferQueue idleBuffers_;
    BufferQueue idleBufferPool_;
    size_t bufferSize_ = 1500;
    std::atomic<bool> paused_ { false };
    std::atomic<bool> stopping_ { false };
    uint32_t readsInProgress_ = 0;
    // The source reported its end (as opposed to a stop asked for from outside).
    bool sourceEnded_ = false;
};

} // namespace Communication
} // namespace Fast
