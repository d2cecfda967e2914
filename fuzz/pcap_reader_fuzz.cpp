// Arbitrary bytes read as a pcap capture: every payload and header the reader returns must
// lie inside the file image (the sanitizers watch every byte touched), and reading must end.
#include "Fast/Communication/PCapReader.h"
#include "src/receivers/pcap_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // the reader's warnings would drown the fuzzer's own output
    static std::ostringstream sink;
    static std::streambuf* const quiet = std::cerr.rdbuf(sink.rdbuf());
    (void)quiet;
    sink.str("");

    receivers::PCapReader reader;
    std::vector<unsigned char> image(data, data + size);
    if (!reader.load(std::move(image))) {
        return 0;
    }
    reader.setMaxPayload(1500);
    const unsigned char* payload = nullptr;
    size_t length = 0;
    receivers::PCapReader::Timestamp time;
    size_t sum = 0;
    size_t records = 0;
    while (reader.read(payload, length, time)) {
        if (length > 1500 || ++records > size) {
            std::abort();
        }
        for (size_t i = 0; i < length; ++i) {
            sum += payload[i];
        }
        sum += receivers::IpToString(reader.ipHeader()->saddr).size() + reader.udpHeader()->dport + time.get();
    }
    return sum == 1 ? 1 : 0;
}
