#pragma once
#include "Fast/Codecs/DataSource.h"
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Fast {
namespace Codecs {

// The presence map of a message, group or nested template: which fields with a presence
// bit are in the stream, consumed bit by bit in field order.
class PresenceMap
{
public:
    explicit PresenceMap(size_t bitCount)
    {
        if (bitCount > INTERNAL_BYTES * 7) {
            allocate(bitCount);
        }
    }
    PresenceMap(const PresenceMap&) = delete;
    PresenceMap& operator=(const PresenceMap&) = delete;

    // Reads the map; throws Fast::EncodingError at end of data. A map of one byte, as most
    // are, is taken from the current run here.
    void decode(DataSource& source)
    {
        bytePosition_ = 0;
        bitMask_ = 0x40;
        if (source.bytesInRun() != 0 && (*source.runData() & 0x80) != 0) {
            bits_[0] = *source.runData();
            bytes_ = 1;
            source.skip(1);
            return;
        }
        decodeLonger(source);
    }

    bool checkNextField()
    {
        if (bytePosition_ >= bytes_) {
            return false;
        }
        bool result = (bits_[bytePosition_] & bitMask_) != 0;
        if (bitMask_ == 0x01) {
            ++bytePosition_;
            bitMask_ = 0x40;
        } else {
            bitMask_ >>= 1;
        }
        return result;
    }

    bool checkSpecificField(size_t bit) const
    {
        size_t byte = bit / 7;
        uint8_t mask = static_cast<uint8_t>(0x40 >> (bit - 7 * byte));
        return byte < bytes_ && (bits_[byte] & mask) != 0;
    }

private:
    static constexpr size_t INTERNAL_BYTES = 20;

    void allocate(size_t bitCount);
    void decodeLonger(DataSource& source);
    void grow();

    // Bits past the bytes read count as absent: only the bytes read are looked at, so the
    // storage needs no clearing, neither when the map is made nor when it is read again.
    uint8_t bitMask_ = 0x40;
    size_t bytePosition_ = 0;
    size_t byteCapacity_ = INTERNAL_BYTES;
    size_t bytes_ = 0;
    uint8_t internalBits_[INTERNAL_BYTES];
    std::unique_ptr<uint8_t[]> ownedBits_;
    uint8_t* bits_ = internalBits_;
};

} // namespace Codecs
} // namespace Fast
