#pragma once
// Test-only header analyser for datagrams of [4-byte little-endian sequence number][message]:
// keeps every number it reads and counts them where another thread can watch.
#include "Fast/Codecs/HeaderAnalyzer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testfast {

class SeqNumHeader : public Fast::Codecs::HeaderAnalyzer
{
public:
    bool analyzeHeader(Fast::Codecs::DataSource& source, size_t& /*blockSize*/, bool& skip) override
    {
        skip = false;
        uint32_t seq = 0;
        unsigned char b = 0;
        for (int i = 0; i < 4; ++i) {
            if (!source.getByte(b)) {
                return false;
            }
            seq |= uint32_t { b } << (8 * i);
        }
        seqs.push_back(seq);
        ++count;
        return true;
    }
    void reset() override { ++resets; }

    std::vector<uint32_t> seqs; // read it on the decoding thread, or after it is done
    std::atomic<size_t> count { 0 };
    int resets = 0;
};

} // namespace testfast
