// Runs the built program on the bundled sample and on damaged copies of it.
#include "support/run_program.h"
#include "support/sample_feed.h"
#include "support/sample_report.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace sample = testfast::sample;
namespace fs = std::filesystem;
using testfast::WithoutTimes;

// A folder holding a copy of the bundled sample; the program runs inside it.
class SampleRun : public ::testing::Test
{
protected:
    // Copies the four bundled sample files into the fresh folder, so every test starts from the
    // same inputs; tests that damage the sample write the damaged bytes under another name and
    // leave these copies alone.
    void SetUp() override
    {
        for (const char* name : { "templates.xml", "configuration.xml", "sample.dump", "sample.pcap" }) {
            fs::copy_file(fs::path(BRENWICK_SOURCE_DIR) / "samples" / name, dir_.path() / name);
        }
    }

    // The folder is the working directory, so relative names in args such as "sample.dump" resolve
    // inside it, and outputs named after the input, such as sample.dump.json, land next to it.
    testfast::ProgramResult Run(const std::vector<std::string>& args)
    {
        return testfast::runBrenwick(args, dir_.path().string());
    }

    std::string Read(const std::string& name) const { return testfast::readFile(dir_.file(name)); }

    // Runs a python3 script on files of the folder; returns what it printed, and its
    // errors after a line "python failed" when it did not end well.
    std::string Python(const std::string& script, const std::string& args)
    {
        // Each call overwrites check.py, so only one script exists at a time.
        const std::string path = dir_.write("check.py", script);
        // The cd lets scripts and args use plain file names of the folder; "2>&1" sends python's
        // tracebacks and assertion messages into the same pipe, so they appear in the returned
        // text.
        const std::string command = "cd " + dir_.path().string() + " && python3 " + path + " " + args + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return "python failed: popen";
        }
        std::string out;
        char buf[4096];
        size_t n;
        // Reads in 4096-byte chunks until fread returns 0 at the end of the stream.
        while ((n = std::fread(buf, 1, sizeof(buf), pipe)) > 0) {
            out.append(buf, n);
        }
        // pclose gives the command's termination status; anything but 0, including a failed
        // assertion, adds the "python failed" prefix, so a comparison with the expected text fails
        // and still shows the script's messages.
        const int status = ::pclose(pipe);
        return status == 0 ? out : "python failed\n" + out;
    }

    testfast::TempDir dir_;
};

// Places the decimal point -exponent digits from the right: mantissa 1021495 with exponent -1
// gives "102149.5"; exponent 0 returns the digits unchanged. The code relies on the exponent being
// 0 or negative, with fewer fraction digits than the mantissa has.
std::string DecimalText(const sample::Decimal& d)
{
    std::string digits = std::to_string(d.mantissa);
    if (d.exponent == 0) {
        return digits;
    }
    const size_t point = digits.size() - static_cast<size_t>(-d.exponent);
    return digits.substr(0, point) + "." + digits.substr(point);
}

// The messages of the sample as the decoder must deliver them, one JSON object a line.
std::string ExpectedMessages()
{
    std::ostringstream out;
    for (const sample::Message& m : sample::SampleMessages()) {
        // Indexed by template id, 1 to 4, giving the MessageType letter; index 0 is never used.
        // The mapping matches the "kinds" table of kCompareScript.
        static const char* kType[] = { "", "X", "W", "0", "4" };
        // Every message starts with these four fields; ApplVerID is always "9".
        out << "{\"MessageType\": \"" << kType[m.templateId]
            << "\", \"ApplVerID\": \"9\", \"MsgSeqNum\": " << m.msgSeqNum << ", \"SendingTime\": " << m.sendingTime;
        // Only sequence resets, snapshots and incrementals add fields of their own; template 3
        // ("0") carries the common fields alone.
        if (m.templateId == sample::kSequenceReset) {
            out << ", \"NewSeqNo\": " << m.newSeqNo;
        } else if (m.templateId == sample::kSnapshot) {
            out << ", \"LastMsgSeqNumProcessed\": " << m.lastMsgSeqNumProcessed << ", \"RptSeq\": " << m.rptSeq
                << ", \"SecurityID\": " << m.securityId << ", \"Symbol\": \"" << m.symbol
                << "\", \"TradingSessionID\": \"MAIN\", \"MarketDepth\": 5";
        } else if (m.templateId == sample::kIncremental) {
            out << ", \"TradingSessionID\": \"" << m.tradingSession << "\"";
        }
        // Only snapshots and incrementals carry the entries group, and NoMDEntries is always its
        // length.
        if (m.templateId == sample::kSnapshot || m.templateId == sample::kIncremental) {
            out << ", \"NoMDEntries\": " << m.entries.size() << ", \"MDEntries\": [";
            for (size_t k = 0; k < m.entries.size(); ++k) {
                const sample::Entry& e = m.entries[k];
                out << (k ? ", {" : "{");
                // Incremental entries carry their own action, security and RptSeq; snapshot
                // entries carry just the type, because security and RptSeq sit on the snapshot
                // message itself.
                if (m.templateId == sample::kIncremental) {
                    out << "\"MDUpdateAction\": " << e.updateAction << ", \"MDEntryType\": \"" << e.entryType
                        << "\", \"SecurityID\": " << e.securityId
                        << ", \"SecurityIDSource\": 8, \"RptSeq\": " << e.rptSeq << ", ";
                } else {
                    out << "\"MDEntryType\": \"" << e.entryType << "\", ";
                }
                // Optional fields are written only when present, so the expected object lacks
                // exactly the keys the decoder must omit.
                if (e.priceLevel) {
                    out << "\"MDPriceLevel\": " << *e.priceLevel << ", ";
                }
                if (e.px) {
                    out << "\"MDEntryPx\": " << DecimalText(*e.px) << ", ";
                }
                if (e.size) {
                    out << "\"MDEntrySize\": " << DecimalText(*e.size) << ", ";
                }
                // MDEntryTime is always written and takes no trailing comma; the optional fields
                // after it therefore start with ", ".
                out << "\"MDEntryTime\": " << e.entryTime;
                if (e.numberOfOrders) {
                    out << ", \"NumberOfOrders\": " << *e.numberOfOrders;
                }
                if (e.entryId) {
                    out << ", \"MDEntryID\": \"" << *e.entryId << "\"";
                }
                out << "}";
            }
            out << "]";
        }
        out << "}\n";
    }
    return out.str();
}

// Compares a decoded "json" file with the expected messages (one per line of expected):
// the file must be one JSON array of side-channel object and message pairs.
const char* kCompareScript = R"(import json, sys
records = json.load(open(sys.argv[1]))
expected = [json.loads(line) for line in open(sys.argv[2])]
sides, messages = records[0::2], records[1::2]
assert len(records) % 2 == 0, "odd number of records"
kinds = {"X": 1, "W": 2, "0": 3, "4": 4}
for i, (side, message) in enumerate(zip(sides, messages)):
    assert side["TemplateID"] == kinds[message["MessageType"]], (i, side, message)
    assert list(side)[-1] == "TemplateID", side
print(len(messages))
for i, (got, want) in enumerate(zip(messages, expected)):
    if got != want:
        print("message", i, "differs:", got, "expected", want)
        break
if len(messages) != len(expected):
    print("decoded", len(messages), "of", len(expected))
)";

// The line of a "json" output that holds the message numbered seq.
std::string LineOf(const std::string& json, uint32_t seq)
{
    // The key ends with a comma, so seq 50 matches "MsgSeqNum": 50, but not 500 or 5000.
    const std::string key = "\"MsgSeqNum\": " + std::to_string(seq) + ",";
    std::istringstream in(json);
    std::string line;
    // Returns the first matching line, or an empty string when no line matches, so a missing
    // message fails the comparison with an empty actual value.
    while (std::getline(in, line)) {
        if (line.find(key) != std::string::npos) {
            return line;
        }
    }
    return {};
}

TEST_F(SampleRun, DumpDecodesToTheMessagesItWasMadeOf)
{
    // Decoding writes sample.dump.json next to the input; the compare script below reads it.
    const auto r = Run({ "decode", "--file", "sample.dump", "--bin_dump", "--templates", "templates.xml" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    dir_.write("expected.txt", ExpectedMessages());
    // The script prints the decoded count and adds lines only on a mismatch, so output equal to
    // the count alone means every message matched and none was missing.
    const std::string total = std::to_string(sample::SendOrder().size());
    EXPECT_EQ(Python(kCompareScript, "sample.dump.json expected.txt"), total + "\n");

    const std::string json = Read("sample.dump.json");
    // rfind at position 0 tests a prefix: the file opens the array with message 1's side-channel
    // object.
    EXPECT_EQ(
        json.rfind("[{\"TemplateID\": 1}, {\"MessageType\": \"X\", \"ApplVerID\": \"9\", \"MsgSeqNum\": 1, ", 0), 0u);
    // The last byte closes the array, so the file is one JSON value with nothing after it.
    EXPECT_EQ(json.back(), ']');
    EXPECT_EQ(LineOf(json, 50),
        R"({"TemplateID": 3}, {"MessageType": "0", "ApplVerID": "9", "MsgSeqNum": 50, "SendingTime": 20260302100000101},)");
    EXPECT_EQ(LineOf(json, 251),
        R"({"TemplateID": 2}, {"MessageType": "W", "ApplVerID": "9", "MsgSeqNum": 251, "SendingTime": 20260302100000503, )"
        R"("LastMsgSeqNumProcessed": 250, "RptSeq": 502, "SecurityID": 2110003, "Symbol": "SMPL3-3.26", )"
        R"("TradingSessionID": "MAIN", "MarketDepth": 5, "NoMDEntries": 10, "MDEntries": [)"
        R"({"MDEntryType": "0", "MDPriceLevel": 1, "MDEntryPx": 102149.5, "MDEntrySize": 141, "MDEntryTime": 100000502}, )"
        R"({"MDEntryType": "1", "MDPriceLevel": 1, "MDEntryPx": 102150.5, "MDEntrySize": 68, "MDEntryTime": 100000502}, )"
        R"({"MDEntryType": "0", "MDPriceLevel": 2, "MDEntryPx": 102149, "MDEntrySize": 200, "MDEntryTime": 100000502}, )"
        R"({"MDEntryType": "1", "MDPriceLevel": 2, "MDEntryPx": 102151, "MDEntrySize": 51, "MDEntryTime": 100000502}, )"
        R"({"MDEntryType": "0", "MDPriceLevel": 3, "MDEntryPx": 102148.5, "MDEntrySize": 173, "MDEntryTime": 100000502}, )"
        R"({"MDEntryType": "1", "MDPriceLevel": 3, "MDEntryPx": 102151.5, "MDEntrySize": 158, "MDEntryTime": 100000502}, )"
        R"({"MDEntryType": "0", "MDPriceLevel": 4, "MDEntryPx": 102148, "MDEntrySize": 107, "MDEntryTime": 100000502}, )"
        R"({"MDEntryType": "1", "MDPriceLevel": 4, "MDEntryPx": 102152, "MDEntrySize": 22, "MDEntryTime": 100000502}, )"
        R"({"MDEntryType": "0", "MDPriceLevel": 5, "MDEntryPx": 102147.5, "MDEntrySize": 173, "MDEntryTime": 100000502}, )"
        R"({"MDEntryType": "1", "MDPriceLevel": 5, "MDEntryPx": 102152.5, "MDEntrySize": 25, "MDEntryTime": 100000502}]},)");
    // The session id of 1010 is the copy operator's initial value, not the "EVE" of 1009.
    EXPECT_EQ(LineOf(json, 1010),
        R"({"TemplateID": 1}, {"MessageType": "X", "ApplVerID": "9", "MsgSeqNum": 1010, "SendingTime": 20260302100002021, )"
        R"("TradingSessionID": "MAIN", "NoMDEntries": 2, "MDEntries": [)"
        R"({"MDUpdateAction": 0, "MDEntryType": "1", "SecurityID": 2110002, "SecurityIDSource": 8, "RptSeq": 4040, )"
        R"("MDPriceLevel": 5, "MDEntryPx": 68339, "MDEntrySize": 354, "MDEntryTime": 100002020, "NumberOfOrders": 8}, )"
        R"({"MDUpdateAction": 0, "MDEntryType": "2", "SecurityID": 2110002, "SecurityIDSource": 8, "RptSeq": 4041, )"
        R"("MDEntryPx": 68340.4, "MDEntrySize": 32, "MDEntryTime": 100002020, "MDEntryID": "T1010-1"}]},)");
    // The sequence reset carries NewSeqNo 5000.
    EXPECT_EQ(LineOf(json, 2800),
        R"({"TemplateID": 4}, {"MessageType": "4", "ApplVerID": "9", "MsgSeqNum": 2800, "SendingTime": 20260302100005600, "NewSeqNo": 5000},)");
}

// With the text format the output goes to a .txt file, and no .json file is made.
TEST_F(SampleRun, DumpDecodesToText)
{
    const auto r = Run(
        { "decode", "--file", "sample.dump", "--bin_dump", "--templates", "templates.xml", "--format", "text" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string text = Read("sample.dump.txt");
    EXPECT_FALSE(fs::exists(dir_.path() / "sample.dump.json"));
    std::istringstream in(text);
    std::string line;
    size_t messages = 0;
    while (std::getline(in, line)) {
        // Each message takes one line beginning with "TemplateID=", so counting those lines counts
        // the messages.
        messages += line.rfind("TemplateID=", 0) == 0;
    }
    EXPECT_EQ(messages, sample::SendOrder().size());
    EXPECT_NE(text.find("TemplateID=3 MessageType[35]=0 ApplVerID[1128]=9 MsgSeqNum[34]=50 "
                        "SendingTime[52]=20260302100000101\n"),
        std::string::npos);
}

TEST_F(SampleRun, CaptureAndDumpOfTheSameDatagramsGiveTheSameMessages)
{
    // The dump's decoding is the reference; the capture run writes sample.pcap.json, named after
    // its own input, so the two outputs can be compared byte for byte.
    ASSERT_EQ(Run({ "decode", "--file", "sample.dump", "--bin_dump", "--templates", "templates.xml" }).status, 0);
    const auto r = Run({ "decode", "--file", "sample.pcap", "--pcap_dump", "--templates", "templates.xml" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Read("sample.pcap.json"), Read("sample.dump.json"));
}

TEST_F(SampleRun, CaptureWithTsJsonCarriesCaptureTimeAddressesAndPorts)
{
    // "--out captured" names the output captured.json, which the script opens.
    ASSERT_EQ(Run({ "decode", "--file", "sample.dump", "--bin_dump", "--templates", "templates.xml" }).status, 0);
    const auto r = Run({ "decode", "--file", "sample.pcap", "--pcap_dump", "--templates", "templates.xml", "--format",
        "ts-json", "--out", "captured" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The script requires the messages to equal the dump's, each side-channel object to list its
    // keys in this order with the capture's fixed addresses and ports, and timestamps to rise
    // strictly; it prints the message count and the first timestamp.
    const std::string script = R"(import json, sys
got, dump = json.load(open("captured.json")), json.load(open("sample.dump.json"))
assert got[1::2] == dump[1::2], "messages differ"
previous = 0
for side, plain in zip(got[0::2], dump[0::2]):
    assert list(side) == ["ts", "ip_src", "ip_dst", "port_src", "port_dst", "TemplateID"], side
    assert (side["ip_src"], side["ip_dst"], side["port_src"], side["port_dst"]) == ("10.50.1.15", "239.192.70.1", 40123, 16001), side
    assert side["TemplateID"] == plain["TemplateID"]
    assert side["ts"] > previous, side
    previous = side["ts"]
print(len(got) // 2, got[0]["ts"])
)";
    const sample::Message first = sample::SampleMessages().front();
    // Nanoseconds since the epoch: seconds times 1000000 plus the message's microseconds, times
    // 1000. For example, start 100 and captureMicros 5 give (100000000 + 5) * 1000 = 100000005000.
    // Widening to uint64_t first keeps the product from overflowing.
    const uint64_t firstTs = (uint64_t { sample::kCaptureStart } * 1000000 + first.captureMicros) * 1000;
    EXPECT_EQ(Python(script, ""), std::to_string(sample::SendOrder().size()) + " " + std::to_string(firstTs) + "\n");
}

TEST_F(SampleRun, AnalysisWithOrderCheckReportsEveryPlantedFault)
{
    // The order check writes its report to sample.dump.json, which is compared with
    // sample::kOrderCheckReport after WithoutTimes.
    const auto r = Run({ "analyse", "--file", "sample.dump", "--templates", "templates.xml", "--check_order" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(WithoutTimes(Read("sample.dump.json")), sample::kOrderCheckReport);
    // The process log has the same lines, each naming the connection (none for a file).
    const std::string out = WithoutTimes(r.out);
    // Messages 400 to 402 are missing: loss is 3 / (400 + 3) = 0.74442 %.
    EXPECT_NE(out.find(", Period: [2026-03-02 10:00:00.799, 2026-03-02 10:00:00.806], Gap: (399, 403), Gap size: 3\n"
                       "Overall: received=400, lost=3, packet loss=0.74442 %\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(", SendingTime: 2026-03-02 10:00:04.001, Message duplicate: (prev. MsgSeqNum=2000, 2000)\n"),
        std::string::npos);
    EXPECT_NE(
        out.find(", SendingTime: 2026-03-02 10:00:05.201, Incorrect message order: (prev. MsgSeqNum=2605, 2600)\n"),
        std::string::npos);
}

TEST_F(SampleRun, AnalysisWithoutOrderCheckReportsTheGapsLateMessagesDidNotFill)
{
    const auto r = Run({ "analyse", "--file", "sample.dump", "--templates", "templates.xml", "--gaps" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The late 1601 and 2600 fill their gaps; the duplicate is not a gap.
    const std::string report = WithoutTimes(Read("sample.dump.json"));
    // Only the sequence reset's presence is checked; its line is removed before the exact
    // comparison of the gap lines.
    const std::string sequenceReset = "20260302100005600 SequenceReset, NewSeqNo= 5000\n";
    EXPECT_NE(report.find(sequenceReset), std::string::npos);
    std::string gaps = report;
    // erase runs only after the EXPECT_NE above has reported whether the line is there.
    gaps.erase(gaps.find(sequenceReset), sequenceReset.size());
    // The received count is the one when the gap is printed, which depends on how fast the
    // file is read against the printer's hold time.
    gaps = std::regex_replace(gaps, std::regex(R"(received=\d+, (lost=\d+), packet loss=[0-9.]+ %)"), "$1");
    // The lost count is cumulative: 3 for (399, 403), 4 after the one-message gap, and 14 after
    // the ten of (2499, 2510).
    EXPECT_EQ(gaps, R"(Period: [2026-03-02 10:00:00.799, 2026-03-02 10:00:00.806], Gap: (399, 403), Gap size: 3
Overall: lost=3
Period: [2026-03-02 10:00:02.467, 2026-03-02 10:00:02.470], Gap: (1233, 1235), Gap size: 1
Overall: lost=4
Period: [2026-03-02 10:00:04.999, 2026-03-02 10:00:05.020], Gap: (2499, 2510), Gap size: 10
Overall: lost=14
)");
}

TEST_F(SampleRun, AnalysisWithStatisticsWritesEveryMessagesGateDelay)
{
    const auto r = Run(
        { "analyse", "--file", "sample.dump", "--templates", "templates.xml", "--gaps", "-s", "--check_order" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string report = Read("sample.dump.json");
    // A delay line is an optional time with milliseconds, a comma and a signed integer; there is
    // exactly one for each message sent.
    static const std::regex delayLine(R"((\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})?, -?\d+)");
    std::istringstream in(report);
    std::string line;
    size_t delays = 0;
    while (std::getline(in, line)) {
        delays += std::regex_match(line, delayLine);
    }
    EXPECT_EQ(delays, sample::SendOrder().size());
    // The first message: its sending time and the average age of its book entries (µs).
    EXPECT_NE(report.find("2026-03-02 10:00:00.003, 1666\n"), std::string::npos) << report.substr(0, 300);
    EXPECT_NE(report.find("Gap: (399, 403), Gap size: 3\n"), std::string::npos);
}

// Byte offset in sample.dump where datagram index k starts.
size_t DatagramOffset(size_t k)
{
    // Sums the datagram sizes of messages 0 to k-1; k = 0 gives offset 0.
    const auto messages = sample::SampleMessages();
    size_t offset = 0;
    for (size_t i = 0; i < k; ++i) {
        offset += sample::Datagram(messages[i]).size();
    }
    return offset;
}

// Number of messages in a "json" output, or the python error.
const char* kCountScript = R"(import json, sys
print(len(json.load(open(sys.argv[1]))) // 2)
)";

TEST_F(SampleRun, DumpCutInsideAMessageEndsWithItsErrorLineAndKeepsEveryEarlierMessage)
{
    ASSERT_EQ(Run({ "decode", "--file", "sample.dump", "--bin_dump", "--templates", "templates.xml" }).status, 0);
    const std::string whole = Read("sample.dump.json");
    const size_t kept = 1500;
    const std::string dump = Read("sample.dump");
    // Cuts 9 bytes into datagram 1500, so messages 0 to 1499 stay whole and message 1500 breaks
    // inside its body.
    dir_.write("cut.dump", dump.substr(0, DatagramOffset(kept) + 9));
    const auto r = Run({ "decode", "--file", "cut.dump", "--bin_dump", "--templates", "templates.xml" });
    // A cut dump still ends with status 0; the error is a single line on standard error.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("Decoding error: [ERR U03] ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_EQ(Python(kCountScript, "cut.dump.json"), std::to_string(kept) + "\n");
    const std::string cut = Read("cut.dump.json");
    // All but the last byte must match: the cut output closes its array after message 1499, while
    // the whole output continues at that point.
    EXPECT_EQ(cut.substr(0, cut.size() - 1), whole.substr(0, cut.size() - 1));
}

TEST_F(SampleRun, DumpCutInsideARecordHeaderEndsWithItsErrorLine)
{
    const std::string dump = Read("sample.dump");
    const size_t kept = 700;
    // Only 3 bytes of record 700's header remain, so 700 whole messages come before the cut.
    dir_.write("cut.dump", dump.substr(0, DatagramOffset(kept) + 3));
    const auto r = Run({ "decode", "--file", "cut.dump", "--bin_dump", "--templates", "templates.xml" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Decoding error: the last record of cut.dump ends inside its header\n");
    EXPECT_EQ(Python(kCountScript, "cut.dump.json"), std::to_string(kept) + "\n");
}

TEST_F(SampleRun, CorruptDumpEndsWithItsErrorLineAndKeepsEveryEarlierMessage)
{
    std::string dump = Read("sample.dump");
    const size_t kept = 2222;
    // After the 4-byte sequence number and the 1-byte presence map: the template id.
    dump[DatagramOffset(kept) + 5] = static_cast<char>(0x80 | 77);
    dir_.write("bad.dump", dump);
    const auto r = Run({ "decode", "--file", "bad.dump", "--bin_dump", "--templates", "templates.xml" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Decoding error: [ERR D9] Unknown template ID:77\n");
    EXPECT_EQ(Python(kCountScript, "bad.dump.json"), std::to_string(kept) + "\n");
}

TEST_F(SampleRun, CaptureCutInsideARecordKeepsEveryCompleteRecord)
{
    const std::string pcap = Read("sample.pcap");
    // Dropping the last 30 bytes cuts the final record; the program warns about it and decodes
    // every record before it.
    dir_.write("cut.pcap", pcap.substr(0, pcap.size() - 30));
    const auto r = Run({ "decode", "--file", "cut.pcap", "--pcap_dump", "--templates", "templates.xml" });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Warning: ignoring 1 truncated packets."), std::string::npos) << r.err;
    EXPECT_EQ(Python(kCountScript, "cut.pcap.json"), std::to_string(sample::SendOrder().size() - 1) + "\n");
}

// A run the program must refuse, with its arguments and the start of its expected standard error.
struct Refusal
{
    const char* name;
    std::vector<std::string> args;
    // Written before the run, so the test can see whether a refused run created or overwrote its
    // output.
    std::string earlierOutput; // file that must stay as it was
    std::string error; // start of the standard error
};

void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedFileRun : public SampleRun, public ::testing::WithParamInterface<Refusal>
{};

TEST_P(RefusedFileRun, FailsAndLeavesTheEarlierOutput)
{
    const Refusal& c = GetParam();
    // The marker text tells a kept file apart from one the refused run truncated or rewrote.
    dir_.write(c.earlierOutput, "earlier output");
    const auto r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    // Only the start of standard error is fixed; the program may add more lines after it.
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
    EXPECT_EQ(Read(c.earlierOutput), "earlier output");
}

// CaptureWithoutHeader hands the raw dump to the pcap reader, which finds no pcap header at its
// start.
INSTANTIATE_TEST_SUITE_P(Runs, RefusedFileRun,
    ::testing::Values(
        Refusal { "MissingDump", { "decode", "--file", "missing.dump", "--bin_dump", "--templates", "templates.xml" },
            "missing.dump.json", "std::exception: Receiver start fail: missing.dump\n" },
        Refusal { "TsJsonOfARawDump",
            { "decode", "--file", "sample.dump", "--bin_dump", "--templates", "templates.xml", "--format", "ts-json" },
            "sample.dump.json", "std::exception: Unsupported output file format for DumpDecoder: ts-json\n" },
        Refusal { "MissingTemplates", { "decode", "--file", "sample.dump", "--bin_dump", "--templates", "none.xml" },
            "sample.dump.json", "std::exception: [ERR S1] Can't read XML templates.\n" },
        Refusal { "CaptureWithoutHeader",
            { "decode", "--file", "sample.dump", "--pcap_dump", "--templates", "templates.xml", "--out", "out" },
            "out.json", "Invalid pcap file: missing magic.\n" },
        Refusal { "AnalysisOfAMissingDump", { "analyse", "--file", "missing.dump", "--templates", "templates.xml" },
            "missing.dump.json", "std::exception: Receiver start fail: missing.dump\n" }),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(SampleRun, FileRunWithRecoveryLogsTheRecoveryLinesAndWaitsForNothing)
{
    // A file run reads no feed configuration: a missing one is no error.
    const auto r = Run({ "decode", "--file", "sample.dump", "--bin_dump", "--templates", "templates.xml", "--recovery",
        "--config", "absent.xml" });
    // The run succeeds even though absent.xml does not exist.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The recovery lines are logged in this order even with no feed to recover from: "Recovery
    // finished" must come after "Wait recovery finish...".
    const size_t wait = r.out.find("Wait recovery finish...\n");
    ASSERT_NE(wait, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Recovery finished\n", wait), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_.path() / "dump")); // a file run creates no run directory
}

} // namespace
