/*
 * Storage and slow-path reading for presence maps: decode in the header takes a one-byte map
 * straight from the current run and otherwise calls decodeLonger, which fills the inline bytes or
 * a heap block made by allocate and widened by grow.
 */
#include "Fast/Codecs/PresenceMap.h"
#include "Fast/Common/Exceptions.h"
#include <algorithm>
#include <cstring>

namespace Fast {
namespace Codecs {

void PresenceMap::allocate(size_t bitCount)
{
    // Seven presence bits per byte, rounded up: 150 bits gives (150 + 6) / 7 = 22 bytes.
    byteCapacity_ = (bitCount + 6) / 7;
    ownedBits_.reset(new uint8_t[byteCapacity_]);
    bits_ = ownedBits_.get();
}

void PresenceMap::grow()
{
    // Doubling keeps a long map from costing quadratic copying.
    const size_t capacity = byteCapacity_ * 2;
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
    // Only the bytes read so far are copied; decodeLonger writes the rest after the grow.
    std::memcpy(bigger.get(), bits_, bytes_);
    ownedBits_ = std::move(bigger);
    bits_ = ownedBits_.get();
    byteCapacity_ = capacity;
}

void PresenceMap::decodeLonger(DataSource& source)
{
    bytes_ = 0;
    // Common case: the whole map lies in the current run and fits the storage.
    const unsigned char* run = source.runData();
    // Capped at the capacity so this loop never writes past the storage; a map longer than that
    // goes on in the byte-by-byte loop below, which grows it.
    const size_t available = std::min(source.bytesInRun(), byteCapacity_);
    for (size_t i = 0; i < available; ++i) {
        bits_[i] = run[i];
        if (run[i] & 0x80) {
            source.skip(i + 1);
            bytes_ = i + 1;
            return;
        }
    }
    source.skip(available);
    size_t index = available;
    bytes_ = available;
    unsigned char byte = 0;
    do {
        if (!source.getByte(byte)) {
            throw EncodingError(std::string(ErrorCode::U03) + " EOF while decoding presence map.");
        }
        if (index >= byteCapacity_) {
            grow();
        }
        bits_[index++] = byte;
        bytes_ = index;
    } while ((byte & 0x80) == 0);
}

} // namespace Codecs
} // namespace Fast
