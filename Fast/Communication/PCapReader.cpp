/*
 * Loads a classic pcap capture into memory and hands out, record by record, the UDP payload of
 * each IPv4 packet that passes its checks. open reads the whole file and passes the image to load,
 * which keeps it and calls rewind to check the 24-byte global header, pick the byte order and
 * timestamp resolution from the first word, and read the link type. read then walks the record
 * headers from pos_. It skips and counts records that are cut off by the end of the file, shorter
 * than on the wire, not UDP over IPv4, later fragments or too long. Payload and header pointers
 * point into buffer_ and last only until open or load replaces it.
 */
#include "Fast/Communication/PCapReader.h"

#include "Fast/Common/StandardError.h"

#include <boost/endian/conversion.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace Fast {
namespace Communication {

namespace {

constexpr size_t fileHeaderSize = 24;
constexpr size_t recordHeaderSize = 16;
// A record is read only while more than this many bytes remain from its start.
constexpr size_t minRecordRest = 48;
// Smallest IPv4 header: a header length of 5 words.
constexpr size_t ipv4MinHeader = 20;
constexpr size_t udpHeaderSize = 8;
constexpr uint8_t protoUdp = 17;

uint16_t net16(const void* p)
{
    // Reads a 16-bit network-order field at any alignment, as the packed header fields need.
    return boost::endian::load_big_u16(static_cast<const unsigned char*>(p));
}

} // namespace

bool PCapReader::open(const char* path, std::ostream* /*hexDump*/)
{
    // Reset first so that a failed open leaves no pointers into the old image.
    ok_ = true;
    ip_header_ = nullptr;
    udp_header_ = nullptr;
    buffer_.clear();
    fileSize_ = 0;
    pos_ = 0;

    std::error_code ec;
    // Directories and other non-regular paths fail here; passing ec keeps the check from throwing.
    if (path == nullptr || !std::filesystem::is_regular_file(path, ec)) {
        ok_ = false;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ok_ = false;
        return false;
    }
    // The file size comes from seeking to the end.
    in.seekg(0, std::ios::end);
    std::streamoff end = in.tellg();
    if (!in || end < 0) {
        Common::writeErrorLine(std::string("Get file size error. File ") + path);
        ok_ = false;
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::vector<unsigned char> image(static_cast<size_t>(end));
    if (end > 0) {
        in.read(reinterpret_cast<char*>(image.data()), end);
    }
    // A short read, where gcount is below the size, fails the open rather than loading part of a
    // capture.
    if (in.bad() || in.gcount() != end) {
        ok_ = false;
        return false;
    }
    return load(std::move(image));
}

bool PCapReader::load(std::vector<unsigned char> image)
{
    // The previous image goes here, and every pointer handed out into it with it.
    buffer_ = std::move(image);
    fileSize_ = buffer_.size();
    return rewind();
}

bool PCapReader::rewind()
{
    // Clears the header pointers so ipHeader and udpHeader return null until the next record is
    // read.
    ok_ = true;
    pos_ = 0;
    ip_header_ = nullptr;
    udp_header_ = nullptr;
    // Fewer than 24 bytes cannot hold the global header.
    if (fileSize_ < fileHeaderSize) {
        Common::writeErrorLine("Invalid pcap file: no header.");
        ok_ = false;
        return false;
    }
    pos_ = fileHeaderSize;
    // The first word, read little-endian, sets both swap_ and the timestamp resolution; with a
    // swapped magic, get32 reads every later field big-endian.
    switch (boost::endian::load_little_u32(buffer_.data())) {
    case 0xa1b2c3d4:
        swap_ = false;
        nanoTimeStamp_ = false;
        break;
    case 0xd4c3b2a1:
        swap_ = true;
        nanoTimeStamp_ = false;
        break;
    case 0xa1b23c4d:
        swap_ = false;
        nanoTimeStamp_ = true;
        break;
    case 0x4d3cb2a1:
        swap_ = true;
        nanoTimeStamp_ = true;
        break;
    default:
        Common::writeErrorLine("Invalid pcap file: missing magic.");
        ok_ = false;
        return false;
    }
    // The link type is the last word of the 24-byte header, read only once swap_ is known.
    linktype_ = get32(20);
    return true;
}

uint32_t PCapReader::get32(size_t offset) const
{
    // Not bounds-checked: callers keep offset + 4 within fileSize_, as the minRecordRest test in
    // read does.
    const unsigned char* p = buffer_.data() + offset;
    return swap_ ? boost::endian::load_big_u32(p) : boost::endian::load_little_u32(p);
}

size_t PCapReader::ipOffset(const unsigned char* frame, size_t length) const
{
    switch (linktype_) {
    case 1:
        return 14; // Ethernet
    case 113:
        return 16; // Linux cooked capture
    case 276:
        return 20; // Linux cooked capture v2
    default:
        break;
    }
    // Other link types fall back to scanning for the first byte pair 0x08 0x00, with the IP header
    // right after it; example: the pair at offsets 12 and 13 gives 14. Two bytes or fewer leave no
    // room for it.
    if (length <= 2) {
        return npos;
    }
    // i + 2 < length keeps at least one byte after the pair.
    for (size_t i = 0; i + 2 < length; ++i) {
        if (frame[i] == 0x08 && frame[i + 1] == 0x00) {
            return i + 2;
        }
    }
    return npos;
}

bool PCapReader::read(const unsigned char*& payload, size_t& length)
{
    if (!ok_) {
        return false;
    }
    // Stays false unless a payload is found, so after the last record good() is false and further
    // reads return false at once until rewind.
    ok_ = false;
    size_t skipped = 0;
    // Example: with fileSize_ 124, pos_ 24 passes (72 < 124); at pos_ 76 the test 124 < 124 fails
    // and the remaining bytes are left unread.
    while (pos_ + minRecordRest < fileSize_) {
        const uint32_t seconds = get32(pos_);
        const uint32_t fraction = get32(pos_ + 4);
        const size_t included = get32(pos_ + 8);
        const size_t onWire = get32(pos_ + 12);
        pos_ += recordHeaderSize;
        // Compared against the remaining size so a huge length from a corrupt header cannot
        // overflow pos_ + included.
        if (included > fileSize_ - pos_) {
            // cut off by the end of the file: nothing after it can be found
            ++skipped;
            pos_ = fileSize_;
            break;
        }
        const unsigned char* frame = buffer_.data() + pos_;
        // pos_ moves past the record before the checks, so each skip goes on with the next record.
        pos_ += included;
        if (included != onWire) {
            ++skipped;
            continue;
        }
        const size_t ip = ipOffset(frame, included);
        // The frame must hold the link header plus 28 bytes, a minimal IPv4 header and a UDP
        // header; ip > included is tested first so the subtraction cannot wrap.
        if (ip == npos || ip > included || included - ip < ipv4MinHeader + udpHeaderSize) {
            ++skipped;
            continue;
        }
        const auto* iph = reinterpret_cast<const ip_header*>(frame + ip);
        // Header length in bytes from the low nibble: 5 gives 20, 15 gives 60.
        const size_t ihl = static_cast<size_t>(iph->ver_ihl & 0x0f) * 4;
        // Rejects a version other than 4, a header length below 20 or running past the frame, any
        // nonzero fragment offset, and protocols other than UDP.
        if ((iph->ver_ihl >> 4) != 4 || ihl < ipv4MinHeader || included - ip < ihl + udpHeaderSize
            || (net16(&iph->flags_fo) & 0x1fff) != 0 || iph->proto != protoUdp) {
            ++skipped;
            continue;
        }
        const size_t udp = ip + ihl;
        const auto* udph = reinterpret_cast<const udp_header*>(frame + udp);
        const size_t udpLength = net16(&udph->len);
        // The UDP length counts its 8-byte header; a length of 100 gives a 92-byte payload, which
        // must fit in the frame and not exceed maxPayload_.
        if (udpLength < udpHeaderSize || udpLength > included - udp || udpLength - udpHeaderSize > maxPayload_) {
            ++skipped;
            continue;
        }
        // Headers and timestamp are stored only for a returned record, so they describe the last
        // payload handed out.
        ip_header_ = iph;
        udp_header_ = udph;
        recordSeconds_ = seconds;
        recordFraction_ = fraction;
        payload = frame + udp + udpHeaderSize;
        length = udpLength - udpHeaderSize;
        ok_ = true;
        break;
    }
    if (skipped != 0) {
        // One warning per call counts every record skipped on the way to the next payload or the
        // end.
        Common::writeErrorLine("Warning: ignoring " + std::to_string(skipped) + " truncated packets.");
    }
    return ok_;
}

} // namespace Communication
} // namespace Fast
