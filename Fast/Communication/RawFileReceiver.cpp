/*
 * Feeds the synchronous receiver from a stream in buffer-sized chunks: each fillBuffer call reads
 * once and queues what it got, and the source ends once the stream is no longer good.
 */
#include "Fast/Communication/RawFileReceiver.h"

namespace Fast {
namespace Communication {

bool RawFileReceiver::initializeReceiver()
{
    return stream_.good();
}

bool RawFileReceiver::fillBuffer(LinkedBuffer* buffer, boost::mutex::scoped_lock& /*lock*/)
{
    if (stopping_ || !stream_.good()) {
        return false;
    }
    stream_.read(reinterpret_cast<char*>(buffer->get()), static_cast<std::streamsize>(buffer->capacity()));
    const auto count = static_cast<size_t>(stream_.gcount());
    // The read finishes here, so the count startReceive raised is dropped before the buffer is
    // queued or returned.
    --readsInProgress_;
    if (count == 0) {
        // An empty read still reports success; the next call sees the failed stream and ends the
        // source.
        returnToPool(buffer);
        return true;
    }
    buffer->setUsed(count);
    needService_ = true;
    queueFilled(buffer);
    return true;
}

} // namespace Communication
} // namespace Fast
