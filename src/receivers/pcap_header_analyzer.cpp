/*
 * Reads the 8 time bytes PCapReceiver stores in front of a payload, then discards headerSize_
 * further bytes. The time goes to "ts" in nanoseconds through Timestamp::get.
 */
#include "src/receivers/pcap_header_analyzer.h"

#include "src/receivers/pcap_reader.h"

#include <cstdint>

namespace receivers {

bool PCapHeaderAnalyser::analyzeHeader(Fast::Codecs::DataSource& source, size_t& /*blockSize*/, bool& skip)
{
    skip = false;
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    unsigned char byte = 0;
    for (size_t i = 0; i < 8 + headerSize_; ++i) {
        if (!source.getByte(byte)) {
            return false;
        }
        // Both fields are little-endian, e.g. seconds 2 and fraction 500 in microseconds give
        // 2000500000.
        if (i < 4) {
            seconds |= static_cast<uint32_t>(byte) << (8 * i);
        } else if (i < 8) {
            fraction |= static_cast<uint32_t>(byte) << (8 * (i - 4));
        }
    }
    if (exdata_buffer_) {
        PCapReader::Timestamp time;
        time.tv_sec = seconds;
        time.tv_usec = fraction;
        exdata_buffer_->push_front("ts", static_cast<int64_t>(time.get()));
    }
    return true;
}

} // namespace receivers
