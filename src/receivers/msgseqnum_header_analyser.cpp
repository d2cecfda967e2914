/*
 * Reads and discards headerSize_ bytes in front of each message, failing when the source ends
 * first.
 */
#include "src/receivers/msgseqnum_header_analyser.h"

bool MsgSeqNumHeaderAnalyser::analyzeHeader(Fast::Codecs::DataSource& source, size_t& /*blockSize*/, bool& skip)
{
    skip = false;
    unsigned char byte = 0;
    for (size_t i = 0; i < headerSize_; ++i) {
        if (!source.getByte(byte)) {
            return false;
        }
    }
    return true;
}
