/*
 * Hands out bytes from the current run and asks getBuffer for the next one whenever the run is
 * used up.
 */
#include "Fast/Codecs/DataSource.h"

namespace Fast {
namespace Codecs {

int DataSource::messageAvailable()
{
    return bytesAvailable();
}

int DataSource::bytesAvailable()
{
    if (sourcePosition_ < sourceSize_) {
        return static_cast<int>(sourceSize_ - sourcePosition_);
    }
    // Zeroed before the call, so a source that leaves the size untouched when it has no data gives
    // 0.
    sourceSize_ = 0;
    sourcePosition_ = 0;
    getBuffer(sourceBuffer_, sourceSize_);
    return static_cast<int>(sourceSize_ - sourcePosition_);
}

bool DataSource::refill(unsigned char& value)
{
    if (!getBuffer(sourceBuffer_, sourceSize_)) {
        // Keep the invariant position <= size whatever the source left behind.
        sourcePosition_ = sourceSize_;
        return false;
    }
    // The first byte of the new run is returned directly, so reading resumes at position 1.
    value = sourceBuffer_[0];
    sourcePosition_ = 1;
    return true;
}

} // namespace Codecs
} // namespace Fast
