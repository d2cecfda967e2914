/*
 * Feeds pcap captures through the receiver, a header analyser and a per-packet FAST assembler. It
 * checks both the decoded messages and the side values (capture time, addresses, ports) that
 * travel beside them in a shared buffer. decodeCapture wires the pipeline for one file and
 * collects the messages, the side values, the errors and standard error. The receiver and the
 * analyser fill the buffer, and SideValuesConsumer empties it at each message. The cases are real
 * loopback captures, hand-made captures with skipped records, the exact buffer limit, and files
 * that fail to start.
 */
#include "src/receivers/pcap_receiver.h"

#include "Fast/Codecs/MessagePerPacketAssembler.h"
#include "Fast/Messages/GenericMessageBuilder.h"
#include "src/receivers/pcap_header_analyzer.h"
#include "support/fast_writer.h"
#include "support/pcap_writer.h"
#include "support/recording_consumer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using receivers::MsgExDataBuffer;
using testfast::PcapWriter;
using testfast::UdpPacket;

namespace {

const std::string kDataDir = std::string(BRENWICK_SOURCE_DIR) + "/tests/data/pcap/";

// Prints the side-channel values in front of each message and drains them, as a formatter does.
class SideValuesConsumer : public testfast::RecordingConsumer
{
public:
    explicit SideValuesConsumer(std::shared_ptr<MsgExDataBuffer> values)
        : values_(std::move(values))
    {}
    bool consumeMessage(Fast::template_id_t id, Fast::Messages::Message& message) override
    {
        // Turns every pending key/value pair into "key=value " in buffer order: alternative 0 of
        // the variant is printed as a number, the other as text. Popping each pair leaves the
        // buffer empty, so the next message starts with only its own values.
        std::string side;
        while (values_->size() != 0) {
            const auto& [key, value] = values_->top();
            side += key + "=" + (value.index() == 0 ? std::to_string(std::get<0>(value)) : std::get<1>(value)) + " ";
            values_->pop_front();
        }
        sides.push_back(side);
        return RecordingConsumer::consumeMessage(id, message);
    }
    std::vector<std::string> sides;

private:
    std::shared_ptr<MsgExDataBuffer> values_;
};

struct Decoded
{
    bool started = false;
    std::vector<std::string> messages;
    std::vector<std::string> sides;
    std::vector<std::string> errors;
    std::string stderrText;
};

// The pcap decoding pipeline: addresses from the receiver, "ts" from the analyser.
Decoded decodeCapture(const std::string& path, size_t bufferSize = 1508)
{
    // One buffer is shared by the consumer, the analyser and the receiver, so the values pushed by
    // the latter two are read by the consumer.
    auto values = std::make_shared<MsgExDataBuffer>();
    SideValuesConsumer consumer(values);
    Fast::Codecs::GenericMessageBuilder builder(consumer, true);
    std::ifstream templates(kDataDir + "templates.xml");
    Fast::Codecs::XMLTemplateParser parser;
    Fast::Codecs::NoHeaderAnalyzer none;
    receivers::PCapHeaderAnalyser analyser(values, 4);
    Fast::Codecs::MessagePerPacketAssembler assembler(parser.parse(templates), none, analyser, builder);
    receivers::PCapReceiver receiver(path, values);
    Decoded r;
    // Standard error is captured around both start and run, so the truncation warning and the
    // start failures end up in stderrText.
    testing::internal::CaptureStderr();
    r.started = receiver.start(assembler, bufferSize, 1);
    if (r.started) {
        receiver.run();
    }
    r.stderrText = testing::internal::GetCapturedStderr();
    r.messages = consumer.messages;
    r.sides = consumer.sides;
    r.errors = consumer.errors;
    return r;
}

// Builds one datagram: seq as four little-endian bytes, then a FAST message with template 1,
// MsgSeqNum seq, SendingTime 20261214153000000 plus seq, and the symbol.
std::string datagram(uint32_t seq, const std::string& symbol)
{
    testfast::FastWriter w;
    w.le32(seq).pmap({ true }).u(1).u(seq).u(20261214153000000ull + seq).ascii(symbol);
    return w.str();
}

// Gives the text the recording consumer keeps for datagram(seq, symbol); for example, seq 2 gives
// SendingTime 20261214153000002.
std::string quote(uint32_t seq, const std::string& symbol)
{
    return "1: MessageType[35]=X MsgSeqNum[34]=" + std::to_string(seq)
        + " SendingTime[52]=" + std::to_string(20261214153000000ull + seq) + " Symbol[55]=" + symbol;
}

struct Capture
{
    const char* file;
    bool nano;
};

class PCapReceiverCaptures : public testing::TestWithParam<Capture>
{};

} // namespace

TEST_P(PCapReceiverCaptures, DecodesTheLoopbackTrafficWithTimesAndAddresses)
{
    const Decoded r = decodeCapture(kDataDir + GetParam().file);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.messages,
        (std::vector<std::string> { quote(1, "AAPL"), quote(2, "MSFT"), quote(3, "GAZP"), quote(5, "SBER") }));
    EXPECT_TRUE(r.errors.empty());
    // the 1615-byte datagram does not fit behind the time in a 1508-byte buffer
    EXPECT_EQ(r.stderrText, "Warning: ignoring 1 truncated packets.\n");
    ASSERT_EQ(r.sides.size(), 4u);
    int64_t previous = 0;
    // Each side string is "ts=<time>" followed by the four address fields. The time is cut at the
    // first blank and read as a number.
    for (const std::string& side : r.sides) {
        const std::string addresses = " ip_src=127.0.0.1 ip_dst=127.0.0.1 port_src=40001 port_dst=31999 ";
        ASSERT_EQ(side.rfind("ts=", 0), 0u) << side;
        const size_t end = side.find(' ');
        EXPECT_EQ(side.substr(end), addresses);
        const int64_t ts = std::stoll(side.substr(3, end - 3));
        EXPECT_GT(ts, 1700000000LL * 1000000000LL); // nanoseconds since the epoch
        EXPECT_GT(ts, previous);
        // Microsecond captures are scaled to nanoseconds, so their times end in three zeros.
        if (!GetParam().nano) {
            EXPECT_EQ(ts % 1000, 0);
        }
        previous = ts;
    }
}

INSTANTIATE_TEST_SUITE_P(, PCapReceiverCaptures,
    testing::Values(Capture { "lo_micro.pcap", false }, Capture { "lo_nano.pcap", true },
        Capture { "any_sll_micro.pcap", false }, Capture { "any_sll_nano.pcap", true },
        Capture { "any_sll2_micro.pcap", false }, Capture { "any_sll2_nano.pcap", true }),
    [](const testing::TestParamInfo<Capture>& i) {
        std::string n = i.param.file;
        return n.substr(0, n.find('.'));
    });

TEST(PCapReceiver, CaptureTimeIsNanosecondsInEitherPrecision)
{
    for (bool nano : { false, true }) {
        testfast::TempDir dir;
        PcapWriter w(PcapWriter::ETHERNET, nano, nano);
        UdpPacket p;
        p.payload = datagram(1, "T");
        p.seconds = 2;
        p.fraction = 5;
        w.add(p);
        const Decoded r = decodeCapture(dir.write("t.pcap", w.str()));
        ASSERT_EQ(r.sides.size(), 1u);
        // Seconds 2 and fraction 5 give 2 * 10^9 + 5 * 1000 = 2000005000 in a microsecond file,
        // and 2000000005 in a nanosecond file.
        EXPECT_EQ(r.sides[0].substr(0, r.sides[0].find(' ')), nano ? "ts=2000000005" : "ts=2000005000");
    }
}

TEST(PCapReceiver, SkippedRecordLeavesNoAddressesBehind)
{
    testfast::TempDir dir;
    PcapWriter w;
    UdpPacket a;
    a.payload = datagram(1, "A");
    a.sport = 1;
    UdpPacket tooLong;
    tooLong.payload = datagram(2, std::string(1600, 'B'));
    tooLong.sport = 2;
    UdpPacket broken;
    broken.payload = datagram(3, "C");
    broken.sport = 3;
    broken.udpLength = 7;
    UdpPacket d;
    d.payload = datagram(4, "D");
    d.sport = 4;
    // The over-long record and the one whose UDP length field says 7 are both counted as
    // truncated. Messages 1 and 4 still arrive, and the second carries port 4 only, with no values
    // left over from the skipped records.
    w.add(a).add(tooLong).add(broken).add(d);
    const Decoded r = decodeCapture(dir.write("t.pcap", w.str()));
    EXPECT_EQ(r.messages, (std::vector<std::string> { quote(1, "A"), quote(4, "D") }));
    ASSERT_EQ(r.sides.size(), 2u);
    EXPECT_NE(r.sides[0].find(" port_src=1 "), std::string::npos) << r.sides[0];
    EXPECT_NE(r.sides[1].find(" port_src=4 "), std::string::npos) << r.sides[1];
    EXPECT_EQ(r.sides[1].find("port_src=2"), std::string::npos);
    EXPECT_EQ(r.sides[1].find("port_src=3"), std::string::npos);
    EXPECT_EQ(r.stderrText, "Warning: ignoring 2 truncated packets.\n");
}

TEST(PCapReceiver, PayloadFillingTheBufferExactlyIsDelivered)
{
    testfast::TempDir dir;
    PcapWriter w;
    UdpPacket p;
    p.payload = datagram(9, std::string(100, 'F'));
    w.add(p);
    const std::string path = dir.write("t.pcap", w.str());
    // The buffer must hold 8 bytes beyond the payload for the time in front: payload size plus 8
    // delivers the message, and one byte less drops it with the warning.
    EXPECT_EQ(decodeCapture(path, p.payload.size() + 8).messages.size(), 1u);
    const Decoded tooSmall = decodeCapture(path, p.payload.size() + 7);
    EXPECT_TRUE(tooSmall.messages.empty());
    EXPECT_EQ(tooSmall.stderrText, "Warning: ignoring 1 truncated packets.\n");
}

struct BadCapture
{
    const char* name;
    std::string content;
    const char* error;
};

class PCapReceiverBadFiles : public testing::TestWithParam<BadCapture>
{};

TEST_P(PCapReceiverBadFiles, DoNotStart)
{
    testfast::TempDir dir;
    // A content of "-" means no file at all: the path names a file that is never written.
    const std::string path = GetParam().content == "-" ? dir.file("missing.pcap")
                                                       : dir.write("c.pcap", GetParam().content);
    const Decoded r = decodeCapture(path);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.stderrText, GetParam().error);
}

// A missing file fails without a message. 23 bytes are too short for a header, and 40 zero bytes
// have no magic number.
INSTANTIATE_TEST_SUITE_P(, PCapReceiverBadFiles,
    testing::Values(BadCapture { "Missing", "-", "" },
        BadCapture { "TwentyThreeBytes", std::string(23, '\xd4'), "Invalid pcap file: no header.\n" },
        BadCapture { "NoMagic", std::string(40, '\x00'), "Invalid pcap file: missing magic.\n" }),
    [](const testing::TestParamInfo<BadCapture>& i) { return std::string(i.param.name); });
