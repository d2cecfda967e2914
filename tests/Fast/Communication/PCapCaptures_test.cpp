// The loopback captures made by tests/data/pcap/make_captures.sh with tcpdump.
#include "Fast/Communication/PCapReader.h"

#include "support/fast_writer.h"

#include <gtest/gtest.h>

#include <boost/endian/conversion.hpp>

#include <string>
#include <vector>

using Fast::Communication::PCapReader;

namespace {

// The link type and timestamp resolution each capture file is expected to report.
struct Capture
{
    const char* file;
    uint32_t linktype;
    bool nano;
};

// Rebuilds the payload expected for seq: a little-endian 32-bit seq, then a FAST message whose
// fields carry seq and a timestamp of a base plus seq.
std::string datagram(uint32_t seq, const std::string& symbol)
{
    testfast::FastWriter w;
    w.le32(seq).pmap({ true }).u(1).u(seq).u(20261214153000000ull + seq).ascii(symbol);
    return w.str();
}

class PCapCaptures : public testing::TestWithParam<Capture>
{};

} // namespace

TEST_P(PCapCaptures, DeliversTheSentDatagramsAndCountsTheOversizedOne)
{
    PCapReader reader;
    std::string path = std::string(BRENWICK_SOURCE_DIR) + "/tests/data/pcap/" + GetParam().file;
    ASSERT_TRUE(reader.open(path.c_str()));
    EXPECT_EQ(reader.linktype(), GetParam().linktype);
    EXPECT_EQ(reader.nanoTimeStamp(), GetParam().nano);
    // Payloads over 1500 bytes are skipped and counted, which gives the single warning checked
    // below.
    reader.setMaxPayload(1500);

    testing::internal::CaptureStderr();
    std::vector<std::string> payloads;
    const unsigned char* p = nullptr;
    size_t n = 0;
    while (reader.read(p, n)) {
        payloads.emplace_back(reinterpret_cast<const char*>(p), n);
        // Every datagram is expected from a 127.x.x.x source to an x.x.x.1 destination, from port
        // 40001 to port 31999.
        const auto* ip = reader.ipHeader();
        EXPECT_EQ(ip->saddr.byte1, 127);
        EXPECT_EQ(ip->daddr.byte4, 1);
        EXPECT_EQ(boost::endian::big_to_native(reader.udpHeader()->sport), 40001);
        EXPECT_EQ(boost::endian::big_to_native(reader.udpHeader()->dport), 31999);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: ignoring 1 truncated packets.\n");
    // Sequence 4 is not among the payloads, and one packet is counted as ignored.
    EXPECT_EQ(payloads,
        (std::vector<std::string> {
            datagram(1, "AAPL"), datagram(2, "MSFT"), datagram(3, "GAZP"), datagram(5, "SBER") }));
}

// Link types 1, 113 and 276 are Ethernet, Linux cooked and Linux cooked v2; each test is named
// after its file up to the first dot, for example lo_micro.
INSTANTIATE_TEST_SUITE_P(, PCapCaptures,
    testing::Values(Capture { "lo_micro.pcap", 1, false }, Capture { "lo_nano.pcap", 1, true },
        Capture { "any_sll_micro.pcap", 113, false }, Capture { "any_sll_nano.pcap", 113, true },
        Capture { "any_sll2_micro.pcap", 276, false }, Capture { "any_sll2_nano.pcap", 276, true }),
    [](const testing::TestParamInfo<Capture>& i) {
        std::string n = i.param.file;
        return n.substr(0, n.find('.'));
    });
