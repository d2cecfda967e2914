#include "src/receivers/mcs_header_analyser.h"

#include <cstdint>

bool McsHeaderAnalyser::analyzeHeader(Fast::Codecs::DataSource& source, size_t& /*blockSize*/, bool& skip)
{
    skip = false;
    const int count = is_msc_preamble_ ? 12 : 4;
    uint64_t time = 0;
    unsigned char byte = 0;
    for (int i = 0; i < count; ++i) {
        if (!source.getByte(byte)) {
            return false;
        }
        if (is_msc_preamble_ && i < 8) {
            time |= static_cast<uint64_t>(byte) << (8 * i);
        }
    }
    if (is_msc_preamble_ && exdata_buffer_) {
        exdata_buffer_->push_front("ts", static_cast<int64_t>(time));
    }
    return true;
}
