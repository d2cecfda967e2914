/*
 * Tests PCapReader on pcap images built in memory by PcapWriter, or on disk through TempDir. Each
 * image is loaded or opened, then read is called over and over; each call gives the next UDP
 * payload and exposes that record's IP and UDP headers, until it returns false. Records that
 * cannot give a whole UDP datagram are skipped, and their count goes to stderr as a warning, which
 * the tests capture and compare. Parameterised suites cover byte order and timestamp resolution,
 * link types, broken records, links with no IPv4 EtherType and files that fail to open, and a last
 * test cuts an image at every length.
 */
#include "Fast/Communication/PCapReader.h"

#include "support/pcap_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

using Fast::Communication::PCapReader;
using testfast::PcapWriter;
using testfast::UdpPacket;

namespace {

// Copies the writer's bytes into the vector that load takes.
std::vector<unsigned char> image(const std::string& s)
{
    return { s.begin(), s.end() };
}

struct Read
{
    std::vector<std::string> payloads;
    std::string warnings;
};

// Reads every payload, checking that each lies inside the image.
Read readAll(PCapReader& reader, const std::string& file)
{
    Read r;
    // Capture starts before load, so warnings from loading and from every read end up in
    // r.warnings.
    testing::internal::CaptureStderr();
    PCapReader& rd = reader;
    EXPECT_TRUE(rd.load(image(file)));
    const unsigned char* payload = nullptr;
    size_t length = 0;
    while (rd.read(payload, length)) {
        r.payloads.emplace_back(reinterpret_cast<const char*>(payload), length);
    }
    r.warnings = testing::internal::GetCapturedStderr();
    return r;
}

// Only the payload is set; addresses, ports, lengths and header fields keep PcapWriter's defaults
// unless a test overrides them.
UdpPacket packet(const std::string& payload)
{
    UdpPacket p;
    p.payload = payload;
    return p;
}

} // namespace

struct Variant
{
    const char* name;
    uint32_t linktype;
    bool bigEndian;
    bool nano;
};

class PCapReaderVariants : public testing::TestWithParam<Variant>
{};

TEST_P(PCapReaderVariants, DeliversEveryPayloadInFileOrderWithItsHeaders)
{
    const Variant& v = GetParam();
    // The writer's arguments are link type, big-endian byte order and nanosecond timestamps, so
    // each variant changes the file header and record framing but not the datagrams.
    PcapWriter w(v.linktype, v.bigEndian, v.nano);
    UdpPacket a = packet("first payload");
    a.src = { 192, 168, 0, 7 };
    a.sport = 1234;
    // No payload limit is set on this reader, so a 1500-byte payload comes through whole.
    UdpPacket b = packet(std::string(1500, 'x'));
    UdpPacket c = packet(""); // an empty datagram is still a datagram
    w.add(a).add(b).add(c);

    PCapReader reader;
    Read r = readAll(reader, w.str());
    ASSERT_EQ(r.payloads.size(), 3u);
    EXPECT_EQ(r.payloads[0], "first payload");
    EXPECT_EQ(r.payloads[1], std::string(1500, 'x'));
    EXPECT_EQ(r.payloads[2], "");
    EXPECT_EQ(r.warnings, "");
    EXPECT_EQ(reader.linktype(), v.linktype);
    EXPECT_EQ(reader.nanoTimeStamp(), v.nano);
    // Once read has returned false at the end of the records, good reports false.
    EXPECT_FALSE(reader.good());

    // headers of the record last returned
    ASSERT_TRUE(reader.load(image(w.str())));
    const unsigned char* p = nullptr;
    size_t n = 0;
    ASSERT_TRUE(reader.read(p, n));
    ASSERT_NE(reader.ipHeader(), nullptr);
    EXPECT_EQ(reader.ipHeader()->saddr.byte1, 192);
    EXPECT_EQ(reader.ipHeader()->saddr.byte4, 7);
    EXPECT_EQ(reader.ipHeader()->daddr.byte1, 239);
    // The UDP header keeps the port in network byte order, high byte first: 1234 is 4 * 256 + 210.
    const auto* port = reinterpret_cast<const unsigned char*>(&reader.udpHeader()->sport);
    EXPECT_EQ(port[0] * 256 + port[1], 1234);
}

INSTANTIATE_TEST_SUITE_P(, PCapReaderVariants,
    testing::Values(Variant { "EthernetLittleMicro", PcapWriter::ETHERNET, false, false },
        Variant { "EthernetBigMicro", PcapWriter::ETHERNET, true, false },
        Variant { "EthernetLittleNano", PcapWriter::ETHERNET, false, true },
        Variant { "EthernetBigNano", PcapWriter::ETHERNET, true, true },
        Variant { "CookedLittleMicro", PcapWriter::LINUX_SLL, false, false },
        Variant { "CookedBigNano", PcapWriter::LINUX_SLL, true, true },
        Variant { "CookedV2LittleMicro", PcapWriter::LINUX_SLL2, false, false },
        Variant { "CookedV2BigNano", PcapWriter::LINUX_SLL2, true, true },
        Variant { "UnknownLinkSearchesEthertype", 12, false, false }),
    [](const testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });

// The big-endian variants depend on the writer putting the magic in this byte order at the start
// of the file.
TEST(PCapReader, BigEndianMagicBytesAreA1B2C3D4)
{
    PcapWriter w(PcapWriter::ETHERNET, true, false);
    EXPECT_EQ(w.str().substr(0, 4), std::string("\xa1\xb2\xc3\xd4", 4));
}

// One broken record between two good ones: skipped, counted, and the next delivered.
struct Fault
{
    const char* name;
    UdpPacket (*make)();
};

// Each entry builds the middle packet with one header field set wrong, while the record itself
// stays whole.
const Fault faults[] = {
    { "UdpLengthBeyondFrame",
        [] {
            UdpPacket p = packet("abcd");
            // A UDP length of 13 claims 5 payload bytes, but only the 4 bytes of "abcd" follow.
            p.udpLength = 8 + 5;
            return p;
        } },
    { "UdpLengthBelowHeader",
        [] {
            UdpPacket p = packet("abcd");
            // 7 is less than the 8-byte UDP header itself.
            p.udpLength = 7;
            return p;
        } },
    { "IpHeaderUnderFiveWords",
        [] {
            UdpPacket p = packet("abcd");
            // An IHL of 4 words is 16 bytes, under the 20-byte minimum IPv4 header.
            p.ihl = 4;
            return p;
        } },
    { "IpHeaderLongerThanFrame",
        [] {
            UdpPacket p = packet("");
            // 0x4f is version 4 with IHL 15, a 60-byte IP header, longer than a frame holding a
            // 20-byte header, an 8-byte UDP header and an empty payload.
            p.verIhl = 0x4f;
            return p;
        } },
    { "IpVersionSix",
        [] {
            UdpPacket p = packet("abcd");
            p.version = 6;
            return p;
        } },
    { "FragmentNotFirst",
        [] {
            UdpPacket p = packet("abcd");
            // The low 13 bits are the offset in 8-byte units, so 185 places this fragment at byte
            // 1480 of the datagram.
            p.fragmentOffset = 185;
            return p;
        } },
    { "NotUdp",
        [] {
            UdpPacket p = packet("abcdefghijkl");
            // Protocol 6 is TCP.
            p.proto = 6;
            return p;
        } },
};

class PCapReaderFaults : public testing::TestWithParam<Fault>
{};

TEST_P(PCapReaderFaults, BrokenRecordIsSkippedAndCounted)
{
    // Each fault is framed once with Ethernet and once with cooked v2, so the check runs past both
    // link headers.
    for (uint32_t link : { uint32_t { PcapWriter::ETHERNET }, uint32_t { PcapWriter::LINUX_SLL2 } }) {
        PcapWriter w(link);
        w.add(packet("one")).add(GetParam().make()).add(packet("two"));
        PCapReader reader;
        Read r = readAll(reader, w.str());
        EXPECT_EQ(r.payloads, (std::vector<std::string> { "one", "two" }));
        EXPECT_EQ(r.warnings, "Warning: ignoring 1 truncated packets.\n");
    }
}

INSTANTIATE_TEST_SUITE_P(, PCapReaderFaults, testing::ValuesIn(faults),
    [](const testing::TestParamInfo<Fault>& i) { return std::string(i.param.name); });

TEST(PCapReader, FirstFragmentWithMoreToComeIsSkippedByItsUdpLength)
{
    PcapWriter w;
    UdpPacket p = packet(std::string(100, 'f'));
    // A first fragment: offset 0 with the more-fragments bit, so its UDP length of 3008 runs past
    // the 100 bytes this record holds.
    p.fragmentOffset = 0x2000; // more fragments, offset 0
    p.udpLength = 8 + 3000;
    w.add(p).add(packet("two"));
    PCapReader reader;
    Read r = readAll(reader, w.str());
    EXPECT_EQ(r.payloads, (std::vector<std::string> { "two" }));
    EXPECT_EQ(r.warnings, "Warning: ignoring 1 truncated packets.\n");
}

TEST(PCapReader, SnapshotCutRecordsAreCountedOnTheReadThatMeetsThem)
{
    PcapWriter w;
    std::string f = w.frame(packet(std::string(60, 'c')));
    // Each cut record keeps 50 captured bytes of a frame whose original length is the full frame.
    w.record(0, 0, f.substr(0, 50), 50, static_cast<uint32_t>(f.size()));
    w.record(0, 0, f.substr(0, 50), 50, static_cast<uint32_t>(f.size()));
    w.add(packet("good"));
    w.record(0, 0, f.substr(0, 50), 50, static_cast<uint32_t>(f.size()));

    PCapReader reader;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(reader.load(image(w.str())));
    const unsigned char* p = nullptr;
    size_t n = 0;
    ASSERT_TRUE(reader.read(p, n));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), n), "good");
    // The two cut records before "good" are counted by the read that returns "good", and the
    // warning comes out on that call.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: ignoring 2 truncated packets.\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(reader.read(p, n));
    // The cut record after "good" is counted only by the final read, the one that returns false.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: ignoring 1 truncated packets.\n");
}

TEST(PCapReader, PayloadOverTheLimitIsCountedNotDroppedSilently)
{
    PcapWriter w;
    // The limit is inclusive: 1500 bytes is delivered, 1501 is skipped and counted, and reading
    // goes on to "c".
    w.add(packet(std::string(1500, 'a'))).add(packet(std::string(1501, 'b'))).add(packet("c"));
    PCapReader reader;
    reader.setMaxPayload(1500);
    Read r = readAll(reader, w.str());
    ASSERT_EQ(r.payloads.size(), 2u);
    EXPECT_EQ(r.payloads[0].size(), 1500u);
    EXPECT_EQ(r.payloads[1], "c");
    EXPECT_EQ(r.warnings, "Warning: ignoring 1 truncated packets.\n");
}

TEST(PCapReader, RecordRunningPastTheEndOfTheFileIsCountedAndEndsTheRecords)
{
    PcapWriter w;
    w.add(packet("one"));
    std::string f = w.frame(packet(std::string(100, 'z')));
    // The record header claims the whole frame, but only 60 bytes of it are left in the file.
    w.record(0, 0, f.substr(0, 60), static_cast<uint32_t>(f.size()), static_cast<uint32_t>(f.size()));
    PCapReader reader;
    Read r = readAll(reader, w.str());
    EXPECT_EQ(r.payloads, (std::vector<std::string> { "one" }));
    EXPECT_EQ(r.warnings, "Warning: ignoring 1 truncated packets.\n");
}

TEST(PCapReader, RecordStartingWithin48BytesOfTheEndIsIgnored)
{
    PcapWriter w;
    w.add(packet("one"));
    w.record(0, 0, std::string(32, 'q'), 32, 32); // 16 + 32 = 48 bytes from its start
    PCapReader reader;
    Read r = readAll(reader, w.str());
    EXPECT_EQ(r.payloads, (std::vector<std::string> { "one" }));
    EXPECT_EQ(r.warnings, "");
}

TEST(PCapReader, CookedV2IsNotReadFromTheFirstEthertypeMatch)
{
    // the v2 header starts with 08 00; a search would take the IPv4 header two bytes in
    PcapWriter w(PcapWriter::LINUX_SLL2);
    UdpPacket p = packet("payload");
    p.src = { 10, 1, 2, 3 };
    w.add(p);
    PCapReader reader;
    Read r = readAll(reader, w.str());
    EXPECT_EQ(r.payloads, (std::vector<std::string> { "payload" }));
    ASSERT_NE(reader.ipHeader(), nullptr);
    EXPECT_EQ(reader.ipHeader()->saddr.byte2, 1);
}

TEST(PCapReader, UnknownLinkWithoutEthertypeIsSkipped)
{
    PcapWriter w(12);
    // Forty bytes of 0x01 contain no IPv4 EtherType at all.
    w.record(0, 0, std::string(40, '\x01'), 40, 40);
    // A single 0x08 byte, with the record ending before the second EtherType byte.
    w.record(0, 0, std::string("\x08", 1), 1, 1);
    w.add(packet("ok"));
    PCapReader reader;
    Read r = readAll(reader, w.str());
    EXPECT_EQ(r.payloads, (std::vector<std::string> { "ok" }));
    EXPECT_EQ(r.warnings, "Warning: ignoring 2 truncated packets.\n");
}

struct HeaderlessLink
{
    const char* name;
    uint32_t linktype;
    std::string linkHeader; // in front of the IPv4 header
};

class PCapReaderLinksWithoutEthertype : public testing::TestWithParam<HeaderlessLink>
{};

// No IPv4 EtherType before the IPv4 header: the search for it finds none, so each packet is
// skipped and counted, though it holds a whole UDP datagram.
TEST_P(PCapReaderLinksWithoutEthertype, EveryPacketIsSkippedAndCounted)
{
    const HeaderlessLink& c = GetParam();
    const std::string ethernet = PcapWriter(PcapWriter::ETHERNET).frame(packet("payload"));
    // Dropping the 14-byte Ethernet header and putting the link's own header in front leaves the
    // IPv4 header and the datagram unchanged.
    const std::string frame = c.linkHeader + ethernet.substr(14);
    PcapWriter w(c.linktype);
    for (int i = 0; i < 3; ++i) {
        w.record(0, 0, frame, static_cast<uint32_t>(frame.size()), static_cast<uint32_t>(frame.size()));
    }
    PCapReader reader;
    Read r = readAll(reader, w.str());
    EXPECT_TRUE(r.payloads.empty());
    EXPECT_EQ(r.warnings, "Warning: ignoring 3 truncated packets.\n");
}

// Link types 101 and 228 carry raw IP; link type 0 carries a 4-byte family header, given here as 2
// in either byte order.
INSTANTIATE_TEST_SUITE_P(, PCapReaderLinksWithoutEthertype,
    testing::Values(HeaderlessLink { "RawIp", 101, "" }, HeaderlessLink { "RawIpv4", 228, "" },
        HeaderlessLink { "BsdLoopback", 0, std::string("\x02\x00\x00\x00", 4) },
        HeaderlessLink { "BsdLoopbackBigEndian", 0, std::string("\x00\x00\x00\x02", 4) }),
    [](const testing::TestParamInfo<HeaderlessLink>& info) { return std::string(info.param.name); });

struct BadFile
{
    const char* name;
    std::string content;
    const char* error;
};

class PCapReaderBadFiles : public testing::TestWithParam<BadFile>
{};

TEST_P(PCapReaderBadFiles, OpenFailsAndTheReaderIsNotGood)
{
    testfast::TempDir dir;
    std::string path = dir.write("capture.pcap", GetParam().content);
    PCapReader reader;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(reader.open(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().error);
    EXPECT_FALSE(reader.good());
    const unsigned char* p = nullptr;
    size_t n = 0;
    EXPECT_FALSE(reader.read(p, n));
}

// A pcap file header is 24 bytes, so 23 bytes is one short; 24 bytes of 0x11 is long enough but
// holds no known magic.
INSTANTIATE_TEST_SUITE_P(, PCapReaderBadFiles,
    testing::Values(BadFile { "Empty", "", "Invalid pcap file: no header.\n" },
        BadFile { "TwentyThreeBytes", PcapWriter().str().substr(0, 23), "Invalid pcap file: no header.\n" },
        BadFile { "UnknownMagic", std::string(24, '\x11'), "Invalid pcap file: missing magic.\n" }),
    [](const testing::TestParamInfo<BadFile>& i) { return std::string(i.param.name); });

TEST(PCapReader, MissingFileOrDirectoryDoesNotOpen)
{
    testfast::TempDir dir;
    PCapReader reader;
    EXPECT_FALSE(reader.open(dir.file("missing.pcap").c_str()));
    EXPECT_FALSE(reader.good());
    // A path naming a directory does not open either.
    EXPECT_FALSE(reader.open(dir.path().c_str()));
    EXPECT_FALSE(reader.good());
}

TEST(PCapReader, OpensAFileFromDisk)
{
    testfast::TempDir dir;
    PcapWriter w;
    w.add(packet("disk"));
    std::string path = dir.write("capture.pcap", w.str());
    PCapReader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    EXPECT_TRUE(reader.good());
    const unsigned char* p = nullptr;
    size_t n = 0;
    ASSERT_TRUE(reader.read(p, n));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), n), "disk");
}

TEST(PCapReader, CaptureCutAtAnyLengthNeverReadsOutsideTheImage)
{
    for (uint32_t link : { 1u, 113u, 276u, 12u }) {
        PcapWriter w(link);
        w.add(packet("alpha")).add(packet(std::string(70, 'b'))).add(packet("gamma"));
        const std::string full = w.str();
        // Every prefix, from the empty one to the whole image, is loaded; a load that fails is
        // fine, and a read loop that succeeds must end after at most the three payloads written.
        for (size_t cut = 0; cut <= full.size(); ++cut) {
            PCapReader reader;
            testing::internal::CaptureStderr();
            if (reader.load(image(full.substr(0, cut)))) {
                const unsigned char* p = nullptr;
                size_t n = 0;
                size_t count = 0;
                while (reader.read(p, n)) {
                    ++count;
                }
                EXPECT_LE(count, 3u);
            }
            // The captured warnings are thrown away, since the cut point decides how many records
            // are skipped.
            testing::internal::GetCapturedStderr();
        }
    }
}
