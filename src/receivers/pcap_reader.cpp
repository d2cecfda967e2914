/*
 * Adds each record's capture time to the library's read, and formats IPv4 addresses.
 */
#include "src/receivers/pcap_reader.h"

namespace receivers {

bool PCapReader::read(const unsigned char*& payload, size_t& length, Timestamp& time)
{
    // On a failed read, time is left unchanged.
    if (!Fast::Communication::PCapReader::read(payload, length)) {
        return false;
    }
    time.tv_sec = recordSeconds();
    time.tv_usec = recordFraction();
    return true;
}

std::string IpToString(const Fast::Communication::ip_address& address)
{
    return std::to_string(address.byte1) + '.' + std::to_string(address.byte2) + '.' + std::to_string(address.byte3)
        + '.' + std::to_string(address.byte4);
}

} // namespace receivers
