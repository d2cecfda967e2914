/*
 * Drives each header analyser over an in-memory byte source. It checks whether the analyser
 * reports a complete header, how many bytes it consumed, and which entries it pushed into the
 * shared side-value buffer. Each parameterised case builds its analyser from a factory given the
 * buffer, so whether a buffer is attached is decided per case. The input is a little-endian
 * header, sometimes cut short, followed by kMessage, which must stay unread. Further tests cover
 * the header-less analyser, the pcap timestamp's dependence on the static tv_nanosec flag, and its
 * 64-bit arithmetic.
 */
#include "src/receivers/mcs_header_analyser.h"
#include "src/receivers/msgseqnum_header_analyser.h"
#include "src/receivers/pcap_header_analyzer.h"
#include "src/receivers/pcap_reader.h"

#include "support/fast_writer.h"
#include "support/quiet_consumer.h"

#include <gtest/gtest.h>

#include <memory>

using receivers::MsgExDataBuffer;

namespace {

using Bytes = testfast::MemorySource;

// Drains the buffer front to back into "key=value;" text. std::get<0> throws if an entry holds its
// other alternative, so only integer entries can be listed this way.
std::string entries(MsgExDataBuffer& b)
{
    std::string out;
    while (b.size() != 0) {
        out += b.top().first + "=" + std::to_string(std::get<0>(b.top().second)) + ";";
        b.pop_front();
    }
    return out;
}

struct Case
{
    const char* name;
    std::function<std::unique_ptr<Fast::Codecs::HeaderAnalyzer>(std::shared_ptr<MsgExDataBuffer>)> make;
    std::string input;
    bool complete;
    size_t consumed;
    std::string recorded;
};

// Gives the low n bytes of v, least significant first: le(9, 4) is the bytes 9, 0, 0, 0. With n
// below the field width, le(77, 3) makes a header cut one byte short.
std::string le(uint64_t v, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        s.push_back(static_cast<char>(v >> (8 * i)));
    }
    return s;
}

const std::string kMessage = "\xc0\x81";

// The expected consumed counts follow the field widths. A four-byte sequence header consumes 4,
// the preamble form consumes 8+4=12, and a cut-short input consumes everything given, for example
// 8+2=10. An entry is recorded only when a buffer is attached and the whole header was read.
std::vector<Case> cases()
{
    auto seq = [](size_t size) {
        return [size](std::shared_ptr<MsgExDataBuffer>) { return std::make_unique<MsgSeqNumHeaderAnalyser>(size); };
    };
    auto mcs = [](bool preamble, bool attach) {
        return [preamble, attach](std::shared_ptr<MsgExDataBuffer> b) {
            auto a = std::make_unique<McsHeaderAnalyser>(preamble);
            if (attach) {
                a->setExDataBuffer(b);
            }
            return a;
        };
    };
    auto pcap = [](bool attach) {
        return [attach](std::shared_ptr<MsgExDataBuffer> b) {
            return std::make_unique<receivers::PCapHeaderAnalyser>(attach ? b : nullptr, 4);
        };
    };
    return {
        { "SeqNumFourBytes", seq(4), le(77, 4) + kMessage, true, 4, "" },
        { "SeqNumNoBytes", seq(0), kMessage, true, 0, "" },
        { "SeqNumRunsDry", seq(4), le(77, 3), false, 3, "" },
        { "McsWithoutPreambleReadsFourRecordsNothing", mcs(false, true), le(1, 4) + kMessage, true, 4, "" },
        { "McsPreambleWithoutBufferReadsTwelve", mcs(true, false), le(1, 8) + le(9, 4) + kMessage, true, 12, "" },
        { "McsPreambleRecordsTs", mcs(true, true), le(1, 8) + le(9, 4) + kMessage, true, 12, "ts=1;" },
        { "McsPreambleLargeTs", mcs(true, true), le(1765000000123456ull, 8) + le(9, 4), true, 12,
            "ts=1765000000123456;" },
        { "McsRunsDryRecordsNothing", mcs(true, true), le(1, 8) + le(9, 2), false, 10, "" },
        { "PcapRecordsTsInNanoseconds", pcap(true), le(2, 4) + le(5, 4) + le(9, 4) + kMessage, true, 12,
            "ts=2000005000;" },
        { "PcapWithoutBufferRecordsNothing", pcap(false), le(2, 4) + le(5, 4) + le(9, 4), true, 12, "" },
        { "PcapRunsDryRecordsNothing", pcap(true), le(2, 4) + le(5, 4) + le(9, 3), false, 11, "" },
    };
}

// Present only so the cases can be instantiated with TEST_P.
class HeaderAnalysers : public testing::TestWithParam<Case>
{};

} // namespace

TEST_P(HeaderAnalysers, ConsumeTheHeaderAndRecordWhatTheyRead)
{
    const Case& c = GetParam();
    // The flag is static and another test sets it, so it is reset here to get microsecond pcap
    // timestamps: seconds 2 and 5 give 2*1000000000+5*1000 = 2000005000.
    receivers::PCapReader::Timestamp::tv_nanosec = false;
    auto buffer = std::make_shared<MsgExDataBuffer>();
    auto analyser = c.make(buffer);
    Bytes source(c.input);
    size_t blockSize = 42;
    bool skip = true;
    // The analyser is handed blockSize 42 and skip true. It must clear skip and leave blockSize as
    // it was, whether or not the header is complete.
    EXPECT_EQ(analyser->analyzeHeader(source, blockSize, skip), c.complete);
    EXPECT_FALSE(skip);
    EXPECT_EQ(blockSize, 42u);
    EXPECT_EQ(source.consumed(), c.consumed);
    EXPECT_EQ(entries(*buffer), c.recorded);
}

INSTANTIATE_TEST_SUITE_P(, HeaderAnalysers, testing::ValuesIn(cases()),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Unlike the other analysers, this one sets blockSize to 0, reads no bytes and reports a complete
// header.
TEST(HeaderAnalyser, NoHeaderConsumesNothingAndClearsTheBlockSize)
{
    Fast::Codecs::NoHeaderAnalyzer none;
    Bytes source(kMessage);
    size_t blockSize = 42;
    bool skip = true;
    EXPECT_TRUE(none.analyzeHeader(source, blockSize, skip));
    EXPECT_EQ(blockSize, 0u);
    EXPECT_FALSE(skip);
    EXPECT_EQ(source.consumed(), 0u);
}

TEST(HeaderAnalyser, PcapTsFollowsTheCapturePrecisionAndGoesToTheFront)
{
    struct Precision
    {
        bool nano;
        const char* expected;
    };
    // With tv_nanosec off, the second field counts microseconds: 2 s and 5 give 2000005000. With
    // it on, the same field counts nanoseconds and gives 2000000005. In both cases "ts" must come
    // before the "x" pushed earlier.
    for (Precision p : { Precision { false, "ts=2000005000;x=1;" }, Precision { true, "ts=2000000005;x=1;" } }) {
        receivers::PCapReader::Timestamp::tv_nanosec = p.nano;
        auto buffer = std::make_shared<MsgExDataBuffer>();
        buffer->push_back("x", int64_t { 1 });
        receivers::PCapHeaderAnalyser analyser(buffer, 4);
        Bytes source(le(2, 4) + le(5, 4) + le(9, 4));
        size_t blockSize = 0;
        bool skip = false;
        ASSERT_TRUE(analyser.analyzeHeader(source, blockSize, skip));
        EXPECT_EQ(entries(*buffer), p.expected);
    }
    // Restores the static flag so later tests again see microsecond timestamps.
    receivers::PCapReader::Timestamp::tv_nanosec = false;
}

TEST(HeaderAnalyser, PcapTsOfTheLatestSecondsDoesNotOverflow)
{
    receivers::PCapReader::Timestamp t;
    t.tv_sec = 0xffffffffu;
    t.tv_usec = 999999;
    receivers::PCapReader::Timestamp::tv_nanosec = false;
    // 4294967295 seconds times 10^9 goes far past 32 bits. The expected sum only holds if get()
    // multiplies in 64-bit arithmetic.
    EXPECT_EQ(t.get(), 4294967295ull * 1000000000ull + 999999000ull);
}
