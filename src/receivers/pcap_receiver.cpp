/*
 * Fills library buffers from a capture file, one record per buffer. Each buffer holds 8
 * little-endian time bytes followed by the UDP payload, the layout PCapHeaderAnalyser reads back.
 * When a side-channel buffer is given, the record's addresses and ports are pushed to its front.
 */
#include "src/receivers/pcap_receiver.h"

#include <boost/endian/conversion.hpp>

#include <cstring>

namespace receivers {

namespace {
constexpr size_t timeBytes = 8;
}

PCapReceiver::PCapReceiver(const std::string& filename, std::shared_ptr<MsgExDataBuffer> exdata_buffer)
    : filename_(filename)
    , exdata_buffer_(std::move(exdata_buffer))
{}

bool PCapReceiver::initializeReceiver()
{
    reader_.setUsetv32(true);
    reader_.open(filename_.c_str(), nullptr);
    // The flag is process-wide, so the capture opened last sets the fraction scale for every
    // Timestamp.
    PCapReader::Timestamp::tv_nanosec = reader_.nanoTimeStamp();
    return reader_.good();
}

void PCapReceiver::AddExData()
{
    const auto* ip = reader_.ipHeader();
    const auto* udp = reader_.udpHeader();
    if (!exdata_buffer_ || ip == nullptr || udp == nullptr) {
        return;
    }
    // Front pushes reverse their order, so the entries read ip_src, ip_dst, port_src, port_dst;
    // the ports arrive big-endian.
    exdata_buffer_->push_front("port_dst", static_cast<int64_t>(boost::endian::big_to_native(udp->dport)));
    exdata_buffer_->push_front("port_src", static_cast<int64_t>(boost::endian::big_to_native(udp->sport)));
    exdata_buffer_->push_front("ip_dst", IpToString(ip->daddr));
    exdata_buffer_->push_front("ip_src", IpToString(ip->saddr));
}

bool PCapReceiver::fillBuffer(Fast::Communication::LinkedBuffer* buffer, boost::mutex::scoped_lock& /*lock*/)
{
    // A buffer smaller than the time bytes cannot hold a record, so reading stops.
    if (buffer->capacity() < timeBytes) {
        return false;
    }
    // longer payloads are skipped by the reader and counted in its warning
    reader_.setMaxPayload(buffer->capacity() - timeBytes);
    const unsigned char* payload = nullptr;
    size_t length = 0;
    PCapReader::Timestamp time;
    if (!reader_.read(payload, length, time)) {
        return false;
    }
    // only for a packet that is delivered, so no skipped record leaves its addresses behind
    AddExData();
    unsigned char* out = buffer->get();
    boost::endian::store_little_u32(out, time.tv_sec);
    boost::endian::store_little_u32(out + 4, time.tv_usec);
    // An empty payload copies nothing and leaves just the 8 time bytes.
    if (length != 0) {
        std::memcpy(out + timeBytes, payload, length);
    }
    buffer->setUsed(length + timeBytes);
    --readsInProgress_;
    queueFilled(buffer);
    return true;
}

} // namespace receivers
