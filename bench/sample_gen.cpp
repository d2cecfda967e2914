// Writes the bundled sample: samples/sample.dump (raw dump, no time preamble) and
// samples/sample.pcap (classic pcap, Ethernet, IPv4/UDP to the group of "Incremental" A)
// of the same datagrams. Reproducible: the same bytes on every run.
//   sample_gen [output folder, default samples]
#include "support/pcap_writer.h"
#include "support/sample_feed.h"

#include <fstream>
#include <iostream>
#include <string>

namespace {

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "Can't write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    namespace sample = testfast::sample;
    const std::string dir = argc > 1 ? argv[1] : "samples";
    std::string dump;
    testfast::PcapWriter pcap(testfast::PcapWriter::ETHERNET);
    size_t count = 0;
    for (const sample::Message& m : sample::SampleMessages()) {
        const std::string datagram = sample::Datagram(m);
        dump += datagram;
        testfast::UdpPacket p;
        p.payload = datagram;
        p.seconds = static_cast<uint32_t>(sample::kCaptureStart + m.captureMicros / 1000000);
        p.fraction = static_cast<uint32_t>(m.captureMicros % 1000000);
        p.src = { 10, 50, 1, 15 };
        p.dst = { 239, 192, 70, 1 };
        p.sport = 40123;
        p.dport = sample::kPort;
        pcap.add(p);
        ++count;
    }
    if (!WriteFile(dir + "/sample.dump", dump) || !WriteFile(dir + "/sample.pcap", pcap.str())) {
        return 1;
    }
    std::cout << count << " datagrams: " << dir << "/sample.dump (" << dump.size() << " bytes), " << dir
              << "/sample.pcap (" << pcap.str().size() << " bytes)\n";
    return 0;
}
