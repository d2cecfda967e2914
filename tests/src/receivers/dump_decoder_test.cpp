/*
 * Decodes raw dumps and packet captures of sample FAST datagrams through the dump decoders and
 * compares the files they write. Output must not depend on how the file is cut into reads, and
 * optional preambles and capture data become prefix values. Reset-template messages are dropped,
 * and a cut or unknown record ends the run with one error, keeping the output so far. A refused
 * start leaves an existing output file alone, and the gap hunter's report lands next to the dump.
 */
#include "src/receivers/dump_decoder.h"
#include "src/receivers/pcap_dump_decoder.h"

#include "src/message_handlers/gap_hunter.h"
#include "src/message_handlers/message_interpreter.h"
#include "support/fast_writer.h"
#include "support/pcap_writer.h"
#include "support/sample_feed.h"
#include "support/sample_registry.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace {

namespace sample = testfast::sample;
using Interpreter = Fast::Examples::MessageInterpreter;

// Datagrams of the sample messages with these numbers, back to back.
std::string Datagrams(std::initializer_list<uint32_t> seqs)
{
    std::string out;
    for (uint32_t seq : seqs) {
        out += sample::Datagram(sample::PlanMessage(seq));
    }
    return out;
}

// A datagram of the "Reset" template (id 120, no field on the wire).
std::string ResetDatagram(uint32_t seq)
{
    return testfast::FastWriter().le32(seq).pmap({ true }).u(120).str();
}

// The first `count` messages of a "json" output, closed as a file of only those messages is.
std::string FirstRecords(const std::string& json, size_t count)
{
    size_t pos = 0;
    for (size_t k = 0; k < count; ++k) {
        // Each ",\n" separates two records; cutting before the count-th and closing the bracket
        // gives the first count records, so count 2 on [a,\nb,\nc] gives [a,\nb]; with fewer
        // separators the whole text comes back.
        pos = json.find(",\n", pos);
        if (pos == std::string::npos) {
            return json;
        }
        pos += 2;
    }
    return json.substr(0, pos - 2) + "]";
}

size_t Lines(const std::string& text)
{
    // Counts new lines plus one for a last line without one, so empty text has 0 lines and "a\nb"
    // has 2.
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'))
        + (text.empty() || text.back() == '\n' ? 0 : 1);
}

class DumpDecoderTest : public ::testing::Test
{
protected:
    struct Result
    {
        std::string output;
        std::string err;
    };

    // Decodes a raw dump holding bytes; the output is read after the decoder is gone.
    Result Decode(const std::string& bytes, const std::string& format = "json", bool preamble = false)
    {
        const std::string path = dir_.write("feed.dump", bytes);
        ::testing::internal::CaptureStderr();
        {
            // The stderr capture spans construction, Run and destruction of the decoder.
            DumpDecoder<Interpreter> decoder(
                path, sample::Registry(), counter_, flags_, 1000, preamble, logger_, format);
            decoder.Run();
        }
        Result r;
        r.err = ::testing::internal::GetCapturedStderr();
        // The decoder writes its output next to the dump, at its path plus .txt for text and .json
        // otherwise.
        r.output = testfast::readFile(path + (format == "text" ? ".txt" : ".json"));
        return r;
    }

    testfast::TempDir dir_;
    std::ostringstream info_;
    Log::LockLogger logger_ { info_, false };
    Log::LockWriter statsWriter_ { info_ };
    // The counter writes its statistics into info_, next to the logger, so neither reaches the
    // test output.
    std::shared_ptr<MessageCounter> counter_ = std::make_shared<MessageCounter>(statsWriter_, 1000);
    BrenwickFlags flags_;
};

TEST_F(DumpDecoderTest, SmallFileReadByteByByteDecodesLikeALargeOne)
{
    const std::string few = Datagrams({ 1, 2, 3, 50, 251 });
    ASSERT_LT(few.size(), 1500u); // read one byte per buffer
    std::string many = few;
    for (uint32_t seq = 252; seq < 300; ++seq) {
        many += Datagrams({ seq });
    }
    ASSERT_GT(many.size(), 3000u); // read in chunks that cut messages
    const Result small = Decode(few);
    const Result large = Decode(many);
    EXPECT_EQ(small.err, "");
    EXPECT_EQ(large.err, "");
    // 5 messages plus one for each of 252 to 299, 48 more, make 53 lines.
    EXPECT_EQ(Lines(large.output), 53u);
    EXPECT_EQ(small.output, FirstRecords(large.output, 5));
}

TEST_F(DumpDecoderTest, PreambleGivesEveryMessageItsTimeStamp)
{
    // With the preamble on, each datagram follows an 8-byte little-endian stamp, which appears as
    // its ts value.
    const std::string records = testfast::FastWriter().le64(1).str() + Datagrams({ 50 })
        + testfast::FastWriter().le64(1234567890123).str() + Datagrams({ 100 });
    const Result r = Decode(records, "json", true);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.output,
        R"([{"ts": 1, "TemplateID": 3}, {"MessageType": "0", "ApplVerID": "9", "MsgSeqNum": 50, "SendingTime": 20260302100000101},
{"ts": 1234567890123, "TemplateID": 3}, {"MessageType": "0", "ApplVerID": "9", "MsgSeqNum": 100, "SendingTime": 20260302100000200}])");
}

TEST_F(DumpDecoderTest, TextLayoutStartsEachMessageWithItsTemplateId)
{
    const Result r = Decode(Datagrams({ 50, 2800 }), "text");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.output,
        "TemplateID=3 MessageType[35]=0 ApplVerID[1128]=9 MsgSeqNum[34]=50 SendingTime[52]=20260302100000101\n"
        "TemplateID=4 MessageType[35]=4 ApplVerID[1128]=9 MsgSeqNum[34]=2800 SendingTime[52]=20260302100005600 "
        "NewSeqNo[36]=5000\n");
}

TEST_F(DumpDecoderTest, EmptyFileGivesEmptyOutput)
{
    // Not even the JSON brackets are written for a dump with no records.
    const Result r = Decode("");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.output, "");
}

TEST_F(DumpDecoderTest, ResetTemplateMessagesAreNotPassedOn)
{
    // The reset datagram yields no record, so the two sample messages give two lines, and 50 still
    // decodes after it.
    const Result r = Decode(Datagrams({ 49 }) + ResetDatagram(0) + Datagrams({ 50 }));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Lines(r.output), 2u);
    EXPECT_NE(r.output.find("\"MsgSeqNum\": 50"), std::string::npos);
}

TEST_F(DumpDecoderTest, RecordCutInsideItsMessageEndsWithADecodingErrorAndKeepsWhatCameBefore)
{
    const std::string whole = Datagrams({ 1, 2, 3 });
    const std::string last = Datagrams({ 3 });
    // Drops the second half of the last datagram, so the third message cannot be decoded.
    const Result r = Decode(whole.substr(0, whole.size() - last.size() / 2));
    EXPECT_EQ(r.err.rfind("Decoding error: [ERR U03]", 0), 0u) << r.err;
    EXPECT_EQ(Lines(r.err), 1u);
    // The output matches the first two records of the whole dump, closed as such a file would be.
    EXPECT_EQ(r.output, FirstRecords(Decode(whole).output, 2));
}

TEST_F(DumpDecoderTest, RecordCutInsideItsHeaderIsReported)
{
    const std::string whole = Datagrams({ 1, 2 });
    // Two bytes after the last whole datagram are too few for a record header; the message names
    // the dump file.
    const Result r = Decode(whole + "\x03\x00");
    EXPECT_EQ(r.err, "Decoding error: the last record of " + dir_.file("feed.dump") + " ends inside its header\n");
    EXPECT_EQ(r.output, Decode(whole).output);
}

TEST_F(DumpDecoderTest, CorruptRecordEndsTheRunAndKeepsWhatCameBefore)
{
    const std::string good = Datagrams({ 1, 2 });
    // template id 77 is in no templates file
    const std::string bad = testfast::FastWriter().le32(3).pmap({ true }).u(77).u(3).str();
    // After the unknown template the run stops, so message 4 is not decoded either.
    const Result r = Decode(good + bad + Datagrams({ 4 }));
    EXPECT_EQ(r.err, "Decoding error: [ERR D9] Unknown template ID:77\n");
    EXPECT_EQ(r.output, Decode(good).output);
}

// One way a decoder refuses to start: whether the input exists, the output format asked for, and
// the start of the expected exception text.
struct RefusedRun
{
    const char* name;
    bool inputExists;
    std::string format;
    std::string error; // start of the exception text
};

// Prints the case name in test output.
void PrintTo(const RefusedRun& c, std::ostream* os)
{
    *os << c.name;
}

class DumpDecoderRefusal : public DumpDecoderTest, public ::testing::WithParamInterface<RefusedRun>
{};

TEST_P(DumpDecoderRefusal, LeavesAnEarlierOutputFileAsItWas)
{
    const RefusedRun& c = GetParam();
    const std::string path = dir_.file("feed.dump");
    if (c.inputExists) {
        dir_.write("feed.dump", Datagrams({ 1 }));
    }
    const std::string earlier = dir_.write("feed.dump.json", "earlier output");
    try {
        // The constructor throws, and the earlier feed.dump.json must keep its content.
        DumpDecoder<Interpreter> decoder(path, sample::Registry(), counter_, flags_, 1000, false, logger_, c.format);
        FAIL() << "the run was not refused";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
    EXPECT_EQ(testfast::readFile(earlier), "earlier output");
}

// A missing dump fails the start, and ts-json, which the capture decoder accepts, is refused for a
// raw dump.
INSTANTIATE_TEST_SUITE_P(Runs, DumpDecoderRefusal,
    ::testing::Values(RefusedRun { "MissingInput", false, "json", "Receiver start fail: " },
        RefusedRun {
            "FormatOfCapturesOnly", true, "ts-json", "Unsupported output file format for DumpDecoder: ts-json" }),
    [](const ::testing::TestParamInfo<RefusedRun>& info) { return std::string(info.param.name); });

TEST_F(DumpDecoderTest, AnalysisWritesTheGapReportNextToTheDump)
{
    flags_.from_file = true;
    flags_.check_order = true;
    // Numbers 1, 2, 5 leave a gap of 3 and 4, 2 lost out of the 5 numbers up to 5 giving 40 %; 3
    // then arrives late, 5 comes again, and 2800 moves the sequence on to 5000.
    const std::string path = dir_.write("feed.dump", Datagrams({ 1, 2, 5, 3, 5, 2800, 5000 }));
    {
        DumpDecoder<GapHunter> decoder(path, sample::Registry(), counter_, flags_, 1000, false, logger_, "json");
        decoder.Run();
    }
    // The gap hunter's report goes to the dump path plus .json.
    const std::string report = testfast::readFile(path + ".json");
    EXPECT_NE(report.find("Gap: (2, 5), Gap size: 2\nOverall: received=3, lost=2, packet loss=40.00000 %\n"),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("Incorrect message order: (prev. MsgSeqNum=5, 3)\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Message duplicate: (prev. MsgSeqNum=5, 5)\n"), std::string::npos) << report;
    EXPECT_NE(report.find("20260302100005600 SequenceReset, NewSeqNo= 5000\n"), std::string::npos) << report;
}

TEST_F(DumpDecoderTest, AnalysisWithStatisticsKeepsTheStatisticsHeaderInTheReport)
{
    // The gap hunter's statistics worker writes its header as soon as the hunter is built,
    // while the report file is still being opened; where it lands among the message lines
    // depends on the worker, that it lands does not. Many runs, since one run rarely shows
    // a header written too early.
    flags_.from_file = true;
    flags_.check_order = true;
    flags_.stat_collector = true;
    const std::string path = dir_.write("feed.dump", Datagrams({ 1, 2 }));
    const auto registry = sample::Registry();
    // The header may be first or follow any earlier line, but must be a whole line.
    const std::regex header("(^|\n)Format: local time: packets count, speed \\(packets/second\\), max\\. burst "
                            "\\(packets per 100 ms\\), avg\\. net delay \\(ms\\), avg\\. gate delay \\(ms\\)\n");
    for (int run = 0; run < 50; ++run) {
        {
            DumpDecoder<GapHunter> decoder(path, registry, counter_, flags_, 1000, false, logger_, "json");
            decoder.Run();
        }
        const std::string report = testfast::readFile(path + ".json");
        ASSERT_TRUE(std::regex_search(report, header)) << "run " << run << ":\n" << report;
    }
}

class PCapDumpDecoderTest : public DumpDecoderTest
{
protected:
    std::string Capture(std::initializer_list<uint32_t> seqs)
    {
        testfast::PcapWriter pcap;
        // Packets are one second apart from the sample capture start, all from the same source to
        // the sample port.
        uint32_t second = 0;
        for (uint32_t seq : seqs) {
            testfast::UdpPacket p;
            p.payload = sample::Datagram(sample::PlanMessage(seq));
            p.seconds = sample::kCaptureStart + second++;
            p.fraction = 5;
            p.src = { 10, 50, 1, 15 };
            p.dst = { 239, 192, 70, 1 };
            p.sport = 40123;
            p.dport = sample::kPort;
            pcap.add(p);
        }
        return pcap.str();
    }

    std::string DecodeCapture(const std::string& bytes, const std::string& format, const std::string& out = {})
    {
        BrenwickConfig config;
        config.dump_file_ = dir_.write("feed.pcap", bytes);
        config.output_file_ = out;
        config.output_file_format_ = format;
        {
            receivers::PCapDumpDecoder<Interpreter> decoder(config, sample::Registry(), counter_, logger_);
            decoder.Run();
        }
        // Without an output name the file is named after the capture.
        return testfast::readFile((out.empty() ? config.dump_file_ : out) + (format == "text" ? ".txt" : ".json"));
    }
};

TEST_F(PCapDumpDecoderTest, EveryDatagramStartsFromAFreshDictionary)
{
    // 1009 sends its session id; 1010 leaves it to the copy operator's initial value.
    const std::string json = DecodeCapture(Capture({ 1009, 1010 }), "json");
    // The capture gives the same output as a raw dump of the same datagrams.
    EXPECT_EQ(json, Decode(Datagrams({ 1009, 1010 })).output);
    const size_t second = json.find("\n");
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(json.find("\"TradingSessionID\": \"EVE\""), std::string::npos);
    // Searching only after the first line shows that 1010 took the initial value, not the value
    // 1009 sent.
    EXPECT_NE(json.find("\"TradingSessionID\": \"MAIN\"", second), std::string::npos) << json;
}

TEST_F(PCapDumpDecoderTest, TsJsonCarriesCaptureTimeAddressesAndPortsIntoTheOutName)
{
    const std::string json = DecodeCapture(Capture({ 50, 100 }), "ts-json", dir_.file("out"));
    // The one-second step between packets shows as a step of 1000000000 in ts, and the prefix
    // carries addresses and ports in that order before TemplateID.
    EXPECT_EQ(json,
        R"([{"ts": 1772445600000005000, "ip_src": "10.50.1.15", "ip_dst": "239.192.70.1", "port_src": 40123, "port_dst": 16001, "TemplateID": 3}, {"MessageType": "0", "ApplVerID": "9", "MsgSeqNum": 50, "SendingTime": 20260302100000101},
{"ts": 1772445601000005000, "ip_src": "10.50.1.15", "ip_dst": "239.192.70.1", "port_src": 40123, "port_dst": 16001, "TemplateID": 3}, {"MessageType": "0", "ApplVerID": "9", "MsgSeqNum": 100, "SendingTime": 20260302100000200}])");
}

TEST_F(PCapDumpDecoderTest, TextLayoutStartsWithTheCaptureTime)
{
    const std::string text = DecodeCapture(Capture({ 50 }), "text");
    // The capture time leads the text line as a bare number.
    EXPECT_EQ(text.rfind("1772445600000005000 TemplateID=3 ", 0), 0u) << text;
    EXPECT_EQ(Lines(text), 1u);
}

TEST_F(PCapDumpDecoderTest, BadCaptureLeavesAnEarlierOutputFileAsItWas)
{
    BrenwickConfig config;
    config.dump_file_ = dir_.write("feed.pcap", "not a capture at all, but long enough");
    config.output_file_ = dir_.file("out");
    const std::string earlier = dir_.write("out.json", "earlier output");
    ::testing::internal::CaptureStderr();
    // The catch checks the message and rethrows, so EXPECT_THROW still sees the runtime_error;
    // stderr is captured and then discarded.
    EXPECT_THROW(
        {
            try {
                receivers::PCapDumpDecoder<Interpreter> decoder(config, sample::Registry(), counter_, logger_);
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "Receiver start fail: " + config.dump_file_);
                throw;
            }
        },
        std::runtime_error);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(testfast::readFile(earlier), "earlier output");
}

} // namespace
