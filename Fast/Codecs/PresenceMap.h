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
    explicit PresenceMap(size_t bitCount);
    PresenceMap(const PresenceMap&) = delete;
    PresenceMap& operator=(const PresenceMap&) = delete;

    // Reads the map; throws Fast::EncodingError at end of data.
    void decode(DataSource& source);

    bool checkNextField()
    {
        if (bytePosition_ >= byteCapacity_) {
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
        return byte < byteCapacity_ && (bits_[byte] & mask) != 0;
    }

private:
    static constexpr size_t INTERNAL_BYTES = 20;

    void grow();

    uint8_t bitMask_ = 0x40;
    size_t bytePosition_ = 0;
    size_t byteCapacity_ = INTERNAL_BYTES;
    uint8_t internalBits_[INTERNAL_BYTES] = {};
    std::unique_ptr<uint8_t[]> ownedBits_;
    uint8_t* bits_ = internalBits_;
    // A map that was never decoded is still all zero and needs no clearing.
    bool decoded_ = false;
};

} // namespace Codecs
} // namespace Fast
