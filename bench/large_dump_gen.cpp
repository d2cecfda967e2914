// Writes a raw dump (datagrams back to back, no time preamble) of the codec benchmark's
// market-data mix (bench/templates.xml): message numbers 1 to N in order.
//   large_dump_gen <output file> <message count>
#include "market_data_mix.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Usage errors exit with status 2, and file errors with status 1.
    if (argc != 3) {
        std::cerr << "usage: large_dump_gen <output file> <message count>\n";
        return 2;
    }
    const std::string path = argv[1];
    char* end = nullptr;
    const unsigned long long count = std::strtoull(argv[2], &end, 10);
    // Rejects an empty or partly numeric count (for 12x, strtoull stops at the x), zero, and any
    // count above UINT32_MAX, since each message number is cast to uint32_t.
    if (end == argv[2] || *end != '\0' || count == 0 || count > UINT32_MAX) {
        std::cerr << "message count must be 1 to " << UINT32_MAX << "\n";
        return 2;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "Can't open " << path << "\n";
        return 1;
    }
    const benchmix::MarketDataMix mix;
    std::vector<char> chunk;
    // Datagrams collect in a buffer of about 1 MiB, which is written out once it comes within 2048
    // bytes of that size.
    chunk.reserve(1 << 20);
    uint64_t bytes = 0;
    for (uint64_t seq = 1; seq <= count; ++seq) {
        const std::vector<uint8_t> d = mix.datagram(static_cast<uint32_t>(seq));
        chunk.insert(chunk.end(), d.begin(), d.end());
        if (chunk.size() >= (1 << 20) - 2048) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            bytes += chunk.size();
            chunk.clear();
        }
    }
    // Writes whatever remains, which may be nothing.
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    bytes += chunk.size();
    out.close();
    // Checked after close, so a failed write or close surfaces here.
    if (!out) {
        std::cerr << "Can't write " << path << "\n";
        return 1;
    }
    std::cout << count << " messages, " << bytes << " bytes: " << path << "\n";
    return 0;
}
