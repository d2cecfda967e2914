/*
 * Builds a pcap capture in memory as one string. The constructor writes the global header. add
 * wraps a UdpPacket in the chosen link layer and appends it as a record. record and raw append
 * lengths or bytes that need not match what follows. put32 and put16 write the file and record
 * header fields in the byte order chosen at construction, while the IPv4 and UDP fields inside a
 * frame are always written most significant byte first. UdpPacket's fault fields let a test write
 * headers that disagree with the bytes around them.
 */
#pragma once
// Test-only writer of classic pcap captures: any byte order, time precision and link type,
// with knobs to break each header length the reader must check.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace testfast {

// fraction is written unchanged; a reader takes it as micro- or nanoseconds by the writer's nano
// flag.
struct UdpPacket
{
    std::string payload;
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    std::array<uint8_t, 4> src { 10, 0, 0, 1 };
    std::array<uint8_t, 4> dst { 239, 1, 1, 1 };
    uint16_t sport = 40000;
    uint16_t dport = 30001;
    // faults
    uint8_t version = 4;
    // Header length in 4-byte words. Below 5 the header still takes 20 bytes but its first byte
    // keeps the value: ihl 3 gives 20 bytes and first byte 0x43.
    uint8_t ihl = 5;
    // Written as given into bytes 6 and 7, so flag bits can be set through it too.
    uint16_t fragmentOffset = 0;
    uint8_t proto = 17;
    std::optional<uint16_t> udpLength; // default: 8 + payload
    std::optional<uint8_t> verIhl; // first IPv4 byte as written, whatever the header holds
};

class PcapWriter
{
public:
    enum : uint32_t { ETHERNET = 1, LINUX_SLL = 113, LINUX_SLL2 = 276 };

    explicit PcapWriter(uint32_t linktype = ETHERNET, bool bigEndian = false, bool nano = false)
        : linktype_(linktype)
        , big_(bigEndian)
    {
        put32(nano ? 0xa1b23c4d : 0xa1b2c3d4);
        // Version 2.4, then zone and significant figures as zero, a snapshot length of 65535 and
        // the link type.
        put16(2);
        put16(4);
        put32(0);
        put32(0);
        put32(65535);
        put32(linktype);
    }

    // Link-layer header of this capture's link type, then IPv4, UDP and the payload.
    std::string frame(const UdpPacket& p) const
    {
        std::string f;
        switch (linktype_) {
        case ETHERNET:
            f.append("\x01\x00\x5e\x01\x01\x01"
                     "\x02\x00\x00\x00\x00\x01",
                12);
            f.append("\x08\x00", 2);
            break;
        case LINUX_SLL:
            f.append("\x00\x00"
                     "\x00\x01"
                     "\x00\x06"
                     "\x02\x00\x00\x00\x00\x01\x00\x00",
                14);
            f.append("\x08\x00", 2);
            break;
        case LINUX_SLL2:
            f.append("\x08\x00"
                     "\x00\x00"
                     "\x00\x00\x00\x01"
                     "\x00\x01"
                     "\x00"
                     "\x06"
                     "\x02\x00\x00\x00\x00\x01\x00\x00",
                20);
            break;
        default:
            // unknown link: some bytes, then the IPv4 ethertype
            f.append("\xaa\xbb\xcc\x08\x00", 5);
            break;
        }
        // An ihl of 6 gives a 24-byte header whose 4 extra bytes stay zero.
        const size_t ihlBytes = static_cast<size_t>(p.ihl) * 4;
        std::string ip(ihlBytes < 20 ? 20 : ihlBytes, '\0');
        ip[0] = static_cast<char>(p.verIhl ? *p.verIhl : (p.version << 4) | (p.ihl & 0x0f));
        // Counts the IP header, 8 UDP bytes and the payload: 20 + 8 + 10 = 38 for a 10-byte
        // payload with ihl 5.
        const size_t total = ip.size() + 8 + p.payload.size();
        ip[2] = static_cast<char>(total >> 8);
        ip[3] = static_cast<char>(total);
        ip[6] = static_cast<char>(p.fragmentOffset >> 8);
        ip[7] = static_cast<char>(p.fragmentOffset);
        ip[8] = 64;
        ip[9] = static_cast<char>(p.proto);
        for (int k = 0; k < 4; ++k) {
            ip[12 + k] = static_cast<char>(p.src[k]);
            ip[16 + k] = static_cast<char>(p.dst[k]);
        }
        f += ip;
        // A udpLength that disagrees with the payload is written as given; the payload is neither
        // cut nor padded.
        const uint16_t ulen = p.udpLength ? *p.udpLength : static_cast<uint16_t>(8 + p.payload.size());
        const uint16_t udp[4] = { p.sport, p.dport, ulen, 0 };
        for (uint16_t v : udp) {
            f.push_back(static_cast<char>(v >> 8));
            f.push_back(static_cast<char>(v));
        }
        f += p.payload;
        return f;
    }

    PcapWriter& add(const UdpPacket& p)
    {
        std::string f = frame(p);
        // Both lengths equal the frame's size here; record lets a test give them freely.
        return record(p.seconds, p.fraction, f, static_cast<uint32_t>(f.size()), static_cast<uint32_t>(f.size()));
    }

    // A record with lengths as given; the frame bytes follow as they are.
    PcapWriter& record(
        uint32_t seconds, uint32_t fraction, const std::string& frame, uint32_t included, uint32_t onWire)
    {
        put32(seconds);
        put32(fraction);
        put32(included);
        put32(onWire);
        bytes_ += frame;
        return *this;
    }

    PcapWriter& raw(const std::string& bytes)
    {
        bytes_ += bytes;
        return *this;
    }

    const std::string& str() const { return bytes_; }

private:
    void put32(uint32_t v)
    {
        for (int k = 0; k < 4; ++k) {
            // Little-endian puts the lowest byte first: 0xa1b2c3d4 comes out d4 c3 b2 a1,
            // big-endian a1 b2 c3 d4.
            int shift = big_ ? 8 * (3 - k) : 8 * k;
            bytes_.push_back(static_cast<char>(v >> shift));
        }
    }
    void put16(uint16_t v)
    {
        for (int k = 0; k < 2; ++k) {
            int shift = big_ ? 8 * (1 - k) : 8 * k;
            bytes_.push_back(static_cast<char>(v >> shift));
        }
    }

    uint32_t linktype_;
    bool big_;
    std::string bytes_;
};

} // namespace testfast
