/*
 * Reads a 12-byte header with the receive-time preamble, or a 4-byte one without it. The first 8
 * bytes of the longer header are a little-endian time, pushed to the front of the side-channel
 * buffer as "ts". The sequence number is discarded.
 */
#include "src/receivers/mcs_header_analyser.h"

#include <cstdint>
#include <cstring>

bool McsHeaderAnalyser::analyzeHeader(Fast::Codecs::DataSource& source, size_t& /*blockSize*/, bool& skip)
{
    skip = false;
    const size_t count = is_msc_preamble_ ? 12 : 4;
    unsigned char header[12];
    if (source.bytesInRun() >= count) {
        // Common case: the whole header lies in the current run.
        std::memcpy(header, source.runData(), count);
        source.skip(count);
    } else {
        // The header spans runs, so it is read byte by byte; a source that ends first fails the
        // header.
        for (size_t i = 0; i < count; ++i) {
            if (!source.getByte(header[i])) {
                return false;
            }
        }
    }
    if (is_msc_preamble_) {
        uint64_t time = 0;
        for (int i = 0; i < 8; ++i) {
            time |= static_cast<uint64_t>(header[i]) << (8 * i);
        }
        if (exdata_buffer_) {
            exdata_buffer_->push_front("ts", static_cast<int64_t>(time));
        }
    }
    return true;
}
