#pragma once
// Test-only raw file receiver that tells how many of its buffers the assembler does not hold,
// so a test can see that no failure strands a buffer.
#include "Fast/Communication/RawFileReceiver.h"

#include <cstddef>

namespace testfast {

class CountingFileReceiver : public Fast::Communication::RawFileReceiver
{
public:
    using RawFileReceiver::RawFileReceiver;

    // Free, released, or filled and still queued.
    size_t notHeld() const
    {
        return count(idleBufferPool_) + count(idleBuffers_) + count(queue_.incoming_) + count(queue_.outgoing_);
    }
    size_t created() const { return bufferLifetimes_.size(); }

private:
    static size_t count(const Fast::Communication::BufferQueue& q)
    {
        size_t n = 0;
        for (auto* b = q.peek(); b != nullptr; b = b->link()) {
            ++n;
        }
        return n;
    }
};

} // namespace testfast
