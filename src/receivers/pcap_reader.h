#pragma once
#include "Fast/Communication/PCapReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace receivers {

// The library's capture reader with each record's capture time.
class PCapReader : public Fast::Communication::PCapReader
{
public:
    struct Timestamp
    {
        uint32_t tv_sec = 0;
        uint32_t tv_usec = 0; // microseconds, or nanoseconds when tv_nanosec is set
        // Fractions are nanoseconds: one flag for the process, set when a capture is opened.
        static inline bool tv_nanosec = false;
        // Capture time in nanoseconds.
        uint64_t get() const
        {
            return uint64_t { tv_sec } * 1000000000u + uint64_t { tv_usec } * (tv_nanosec ? 1u : 1000u);
        }
    };

    using Fast::Communication::PCapReader::read;
    bool read(const unsigned char*& payload, size_t& length, Timestamp& time);
};

// The four address bytes in decimal, joined by dots.
std::string IpToString(const Fast::Communication::ip_address& address);

} // namespace receivers
