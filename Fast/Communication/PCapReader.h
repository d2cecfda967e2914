#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <vector>

namespace Fast {
namespace Communication {

// Overlays of the captured IPv4 and UDP headers; packed so they may sit at any offset.
#pragma pack(push, 1)
struct ip_address
{
    uint8_t byte1;
    uint8_t byte2;
    uint8_t byte3;
    uint8_t byte4;
};

struct ip_header
{
    uint8_t ver_ihl;
    uint8_t tos;
    uint16_t tlen;
    uint16_t identification;
    uint16_t flags_fo;
    uint8_t ttl;
    uint8_t proto;
    uint16_t crc;
    ip_address saddr;
    ip_address daddr;
    uint32_t op_pad;
};

struct udp_header
{
    uint16_t sport;
    uint16_t dport;
    uint16_t len;
    uint16_t crc;
};
#pragma pack(pop)

// Loads a classic pcap capture into memory and hands out, record by record, the UDP
// payload of each IPv4 packet; every length is checked against the record and the file.
class PCapReader
{
public:
    PCapReader() = default;
    virtual ~PCapReader() = default;
    PCapReader(const PCapReader&) = delete;
    PCapReader& operator=(const PCapReader&) = delete;

    // The hex dump stream is accepted for the interface's sake and not written.
    bool open(const char* path, std::ostream* hexDump = nullptr);
    // Takes a capture already in memory, as open does after reading the file.
    bool load(std::vector<unsigned char> image);
    // Back to the first record; false (with the reason on standard error) for a bad header.
    bool rewind();
    bool good() const { return ok_; }
    // Next payload, pointing into the file image; false at the end of the records.
    bool read(const unsigned char*& payload, size_t& length);

    // Longer payloads are skipped and counted in the warning.
    void setMaxPayload(size_t maxPayload) { maxPayload_ = maxPayload; }
    void setUsetv32(bool usetv32) { usetv32_ = usetv32; }
    bool nanoTimeStamp() const { return nanoTimeStamp_; }
    uint32_t linktype() const { return linktype_; }

    // Headers of the record last returned; null before the first.
    const ip_header* ipHeader() const { return ip_header_; }
    const udp_header* udpHeader() const { return udp_header_; }

protected:
    // Capture time of the record last returned, in host order.
    uint32_t recordSeconds() const { return recordSeconds_; }
    uint32_t recordFraction() const { return recordFraction_; }

private:
    uint32_t get32(size_t offset) const;
    // Offset of the IPv4 header inside a frame, or npos when the frame has none.
    size_t ipOffset(const unsigned char* frame, size_t length) const;

    static constexpr size_t npos = std::numeric_limits<size_t>::max();

    std::vector<unsigned char> buffer_;
    size_t fileSize_ = 0;
    size_t pos_ = 0;
    bool ok_ = false;
    bool usetv32_ = true;
    uint32_t linktype_ = 0;
    bool swap_ = false;
    bool nanoTimeStamp_ = false;
    const ip_header* ip_header_ = nullptr;
    const udp_header* udp_header_ = nullptr;
    size_t maxPayload_ = std::numeric_limits<size_t>::max();
    uint32_t recordSeconds_ = 0;
    uint32_t recordFraction_ = 0;
};

} // namespace Communication
} // namespace Fast
