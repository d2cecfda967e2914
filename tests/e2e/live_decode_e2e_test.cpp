// Live decode and analyse runs of the built program inside private networks: a connection's
// output is what the decode of its recording gives, connections go on side by side whatever
// the other one receives, and how a run fails or stops.
#include "support/fast_writer.h"
#include "support/json_check.h"
#include "support/live_feed.h"
#include "support/live_run.h"
#include "support/net_namespace.h"
#include "support/run_program.h"
#include "support/sample_feed.h"
#include "support/sample_report.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testfast::ExpectOrderlyStop;
using testfast::PacedSender;
using testfast::RunningBrenwick;
using testfast::WithoutTimes;
using namespace testfast::live;
namespace sample = testfast::sample;

const std::string kConnectionA = std::string("FUT_T_5/") + kFileA;
const std::string kConnectionB = std::string("FUT_T_5/") + kFileB;

std::string Datagram(uint32_t seq)
{
    return sample::Datagram(sample::PlanMessage(seq));
}

class LiveDecode : public LiveRun
{
protected:
    void SetUp() override
    {
        LiveRun::SetUp();
        CopySampleTemplates();
    }

    static std::vector<std::string> Args(
        const std::string& mode, std::vector<std::string> extra = {}, const std::string& listenAddress = "127.0.0.1")
    {
        if (std::find(extra.begin(), extra.end(), "--templates") == extra.end()) {
            extra.insert(extra.end(), { "--templates", "templates.xml" });
        }
        return LiveRun::Args(mode, extra, listenAddress);
    }

    // What the file decode of the datagrams, stored as a raw dump, writes in the format.
    std::string DecodeRecording(const std::vector<std::string>& datagrams, const std::string& format = "json")
    {
        dir_.write("recording.dump", testfast::Concatenated(datagrams));
        const auto r = testfast::runBrenwick(
            { "decode", "--file", "recording.dump", "--bin_dump", "--format", format, "--templates", "templates.xml" },
            dir_.path().string());
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string decoded = Read(std::string("recording.dump.") + (format == "text" ? "txt" : "json"));
        EXPECT_FALSE(decoded.empty());
        return decoded;
    }

    // The output file of a connection of group "FUT_T_5".
    std::string Output(const std::string& connection, const std::string& extension)
    {
        return Read(RunDirectory() + "/FUT_T_5/" + connection + extension);
    }
};

class DecodedOutput : public LiveDecode, public ::testing::WithParamInterface<const char*>
{};

TEST_P(DecodedOutput, IsByteForByteTheDecodeOfTheSameDatagramsRecorded)
{
    const std::string format = GetParam();
    WriteConfig({ FutGroup() });
    const auto datagrams = testfast::SampleDatagrams();
    auto program = Start(Args("decode", { "--format", format }));
    PacedSender sender({}, Taken(*program));
    sender.sendAll(kGroupA, kPortA, datagrams);
    ASSERT_TRUE(sender.waitConfirmed(datagrams.size()));
    const auto r = Stop(*program);
    ExpectOrderlyStop(r);

    const std::string file = RunDirectory() + "/FUT_T_5/" + kFileA;
    const auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], file);
    EXPECT_EQ(lines[1], "muticast source ip 0.0.0.0");
    EXPECT_EQ(lines[2].rfind("Format: local time: ", 0), 0u);
    const std::string live = Read(file + ".txt");
    EXPECT_TRUE(live == DecodeRecording(datagrams, format)) << "the live output differs from the file decode";
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodedOutput, ::testing::Values("json", "text"),
    [](const auto& info) { return std::string(info.param); });

TEST_F(LiveDecode, ReceiveTimeAndTimeDiffAreNumbersBeforeTheSameRecords)
{
    WriteConfig({ FutGroup() });
    const auto datagrams = testfast::SampleDatagrams(300);
    auto program = Start(Args("decode", { "--with_timestamp", "--with_time_diff" }));
    PacedSender sender({}, Taken(*program));
    sender.sendAll(kGroupA, kPortA, datagrams);
    ASSERT_TRUE(sender.waitConfirmed(datagrams.size()));
    ExpectOrderlyStop(Stop(*program));

    // Compact JSON, keys in file order: the two side values lead each side object.
    const std::string live = testfast::ParseJson(Output(kFileA, ".txt"));
    ASSERT_EQ(live.rfind("[{", 0), 0u) << live.substr(0, 200);
    static const std::regex sideValues(R"(\{"ts":(-?\d+),"ts_diff":(-?\d+),)");
    size_t records = 0;
    int64_t previousTs = 0;
    for (auto it = std::sregex_iterator(live.begin(), live.end(), sideValues); it != std::sregex_iterator(); ++it) {
        const int64_t ts = std::stoll((*it)[1]);
        EXPECT_GE(ts, previousTs) << "record " << records;
        previousTs = ts;
        ++records;
    }
    EXPECT_EQ(records, datagrams.size());
    EXPECT_EQ(std::regex_replace(live, sideValues, "{"), testfast::ParseJson(DecodeRecording(datagrams)));
}

TEST_F(LiveDecode, BadDatagramIsReportedForItsConnectionAndBothConnectionsGoOn)
{
    WriteConfig({ FutGroup({ ConnectionXml {}, ConnectionB() }) });
    const SampleHalves sample(300);
    // An unknown template id, then a whole message that only a decoder going on where the bad
    // one stopped would take.
    std::vector<std::string> toA = sample.first;
    toA.insert(toA.begin() + 100, testfast::FastWriter().le32(7777).pmap({ true }).u(77).str() + Datagram(99));

    auto program = Start(Args("decode"));
    PacedSender sender({}, Taken(*program));
    SendInTurn(sender, kGroupA, kPortA, toA, kGroupB, kPortB, sample.second);
    ASSERT_TRUE(sender.waitConfirmed(600));
    const auto r = Stop(*program);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Decoding error on " + kConnectionA + ": [ERR D9] Unknown template ID:77\n");
    EXPECT_NE(r.out.find("\nStopped\n"), std::string::npos) << r.out;
    EXPECT_TRUE(Output(kFileA, ".txt") == DecodeRecording(sample.first))
        << "connection A lost more than the bad datagram";
    EXPECT_TRUE(Output(kFileB, ".txt") == DecodeRecording(sample.second)) << "connection B was disturbed";
}

TEST_F(LiveDecode, MessageSplitOverTwoDatagramsIsDecodedOnceWhileTheOtherConnectionIsServed)
{
    WriteConfig({ FutGroup({ ConnectionXml {}, ConnectionB() }) });
    const std::string split = Datagram(251); // a snapshot of more than 100 bytes
    auto program = Start(Args("decode"));
    PacedSender sender({}, Taken(*program));
    sender.send(kGroupA, kPortA, Datagram(250));
    sender.send(kGroupA, kPortA, split.substr(0, 40));
    sender.send(kGroupB, kPortB, Datagram(7));
    sender.send(kGroupB, kPortB, Datagram(8));
    ASSERT_TRUE(sender.waitConfirmed(3));
    sender.send(kGroupA, kPortA, split.substr(40));
    sender.send(kGroupA, kPortA, Datagram(252));
    ASSERT_TRUE(sender.waitConfirmed(5));
    ExpectOrderlyStop(Stop(*program));

    EXPECT_TRUE(Output(kFileA, ".txt") == DecodeRecording(testfast::PlannedDatagrams(250, 252)));
    EXPECT_TRUE(Output(kFileB, ".txt") == DecodeRecording(testfast::PlannedDatagrams(7, 8)));
}

// The records of a JSON output, one a line, without the brackets and commas of the array.
std::vector<std::string> Records(const std::string& json)
{
    std::vector<std::string> records;
    std::istringstream lines(json);
    for (std::string r; std::getline(lines, r);) {
        if (!r.empty() && r.front() == '[') {
            r.erase(0, 1);
        }
        if (!r.empty() && (r.back() == ',' || r.back() == ']')) {
            r.pop_back();
        }
        records.push_back(r);
    }
    return records;
}

// A whole message, then one that the end of the datagram cuts (its last byte is missing).
std::string WholeThenCut(uint32_t whole, uint32_t cut)
{
    const std::string d = Datagram(cut);
    return Datagram(whole) + d.substr(0, d.size() - 1);
}

class CutMessages : public LiveDecode, public ::testing::WithParamInterface<bool>
{
protected:
    // Waits until the connection's output holds the record of the datagram.
    bool Decoded(const std::string& connection, const std::string& datagram)
    {
        const std::string record = Records(DecodeRecording({ datagram })).front();
        return testfast::WaitUntil([&] { return Output(connection, ".txt").find(record) != std::string::npos; });
    }
};

// A's message runs past its datagram first, then B's; then each connection's traffic goes on
// alone, A's or B's first, and then both together. A waits for its rest and takes its next
// datagram as it; B, finding A waiting, gives its message up at once.
TEST_P(CutMessages, NeitherConnectionHoldsTheOtherBackAndTheValidDatagramsAreDecoded)
{
    const bool waitingGoesOnFirst = GetParam();
    WriteConfig({ FutGroup({ ConnectionXml {}, ConnectionB() }) });
    const std::vector<std::string> aloneA = testfast::PlannedDatagrams(1000, 1149);
    const std::vector<std::string> aloneB = testfast::PlannedDatagrams(2000, 2149);
    const std::vector<std::string> togetherA = testfast::PlannedDatagrams(1150, 1299);
    const std::vector<std::string> togetherB = testfast::PlannedDatagrams(2150, 2299);

    auto program = Start(Args("decode"));
    PacedSender sender({ .deadline = std::chrono::seconds(90) }, Taken(*program));
    // Once its whole message is counted, a connection has got to its cut one: the network
    // thread waits in A's wait before B's cut comes.
    sender.send(kGroupA, kPortA, WholeThenCut(1, 251));
    ASSERT_TRUE(sender.waitConfirmed(1));
    sender.send(kGroupB, kPortB, WholeThenCut(2, 751));
    ASSERT_TRUE(sender.waitConfirmed(2));
    if (waitingGoesOnFirst) {
        sender.sendAll(kGroupA, kPortA, aloneA);
        ASSERT_TRUE(Decoded(kFileA, aloneA.back())) << "A stalled";
        sender.sendAll(kGroupB, kPortB, aloneB);
        ASSERT_TRUE(Decoded(kFileB, aloneB.back())) << "B stalled";
    } else {
        sender.sendAll(kGroupB, kPortB, aloneB);
        ASSERT_TRUE(Decoded(kFileB, aloneB.back())) << "B stalled while A waited";
        sender.sendAll(kGroupA, kPortA, aloneA);
        ASSERT_TRUE(Decoded(kFileA, aloneA.back())) << "A stalled";
    }
    SendInTurn(sender, kGroupA, kPortA, togetherA, kGroupB, kPortB, togetherB);
    ASSERT_TRUE(Decoded(kFileA, togetherA.back()));
    ASSERT_TRUE(Decoded(kFileB, togetherB.back()));
    // The stop comes while A waits again, and ends that wait.
    sender.send(kGroupA, kPortA, WholeThenCut(1300, 1251));
    ASSERT_TRUE(Decoded(kFileA, Datagram(1300)));
    const auto r = Stop(*program);

    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nStopped\n"), std::string::npos) << r.out;
    std::vector<std::string> validA = aloneA;
    validA.insert(validA.end(), togetherA.begin(), togetherA.end());
    validA.push_back(Datagram(1300));
    std::vector<std::string> validB = aloneB;
    validB.insert(validB.end(), togetherB.begin(), togetherB.end());
    const std::string outputA = Output(kFileA, ".txt");
    const std::string outputB = Output(kFileB, ".txt");
    EXPECT_EQ(testfast::ParseJson(outputA).rfind("ERROR", 0), std::string::npos) << outputA.substr(0, 300);
    EXPECT_EQ(testfast::ParseJson(outputB).rfind("ERROR", 0), std::string::npos) << outputB.substr(0, 300);

    // A: its whole message, whatever the cut one and the datagram taken as its rest gave,
    // then every valid datagram after that one.
    const std::vector<std::string> liveA = Records(outputA);
    const std::vector<std::string> expectedA = Records(DecodeRecording(validA));
    ASSERT_GE(liveA.size(), expectedA.size());
    EXPECT_EQ(liveA.front(), Records(DecodeRecording({ Datagram(1) })).front());
    EXPECT_TRUE(std::equal(expectedA.begin() + 1, expectedA.end(), liveA.end() - (expectedA.size() - 1)))
        << "A lost more than the datagram taken as the rest of its cut message";
    // B: nothing lost but its cut message.
    std::vector<std::string> expectedB = Records(DecodeRecording({ Datagram(2) }));
    const std::vector<std::string> restB = Records(DecodeRecording(validB));
    expectedB.insert(expectedB.end(), restB.begin(), restB.end());
    EXPECT_TRUE(Records(outputB) == expectedB) << "B lost more than its cut message";

    // One line for B's message; any other comes of A's cut one.
    const std::string givenUp = "Decoding error on " + kConnectionB
        + ": Message runs past the end of its datagram while another connection waits for the rest of one; "
          "message dropped";
    size_t givenUpLines = 0;
    for (const std::string& line : Lines(r.err)) {
        if (line == givenUp) {
            ++givenUpLines;
        } else {
            EXPECT_EQ(line.rfind("Decoding error on " + kConnectionA + ": ", 0), 0u) << line;
        }
    }
    EXPECT_EQ(givenUpLines, 1u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(GoingOnFirst, CutMessages, ::testing::Bool(),
    [](const auto& info) { return info.param ? std::string("TheWaitingOne") : std::string("TheOtherOne"); });

TEST_F(LiveDecode, SourceAddressOfTheCommandLineReplacesEveryConnectionsSource)
{
    testfast::PeerNamespace peer;
    ConnectionXml elsewhere;
    elsewhere.source = "10.50.1.15"; // no sender has it: only the replaced source receives
    WriteConfig({ FutGroup({ elsewhere }) });
    const auto datagrams = testfast::SampleDatagrams(100);

    auto program = Start(Args("decode", { "--src_address", testfast::PeerNamespace::REMOTE_ADDRESS },
        testfast::PeerNamespace::LOCAL_ADDRESS));
    // The socket buffer holds all of them, so the peer needs no confirmation.
    ASSERT_TRUE(peer.runInside([&] {
        PacedSender(testfast::Pace {}, {}, testfast::PeerNamespace::REMOTE_ADDRESS).sendAll(kGroupA, kPortA, datagrams);
        return true;
    }));
    PacedSender confirmation({}, Taken(*program));
    ASSERT_TRUE(confirmation.waitConfirmed(datagrams.size()));
    const auto r = Stop(*program);
    ExpectOrderlyStop(r);

    EXPECT_NE(r.out.find("\nmuticast source ip 10.200.0.2\n"), std::string::npos) << r.out;
    EXPECT_TRUE(Output(kFileA, ".txt") == DecodeRecording(datagrams));
}

// Lines of a gap report other than the statistics of its connection.
std::string GapLines(const std::string& report)
{
    static const std::regex statistics(R"(Format: local time: .*|.*: \d+, \d+, \d+, [-0-9.]+, [-0-9.]+)");
    std::string out;
    for (const std::string& line : Lines(report)) {
        if (!std::regex_match(line, statistics)) {
            out += line + "\n";
        }
    }
    return out;
}

class LiveAnalysis : public LiveDecode, public ::testing::WithParamInterface<bool>
{};

TEST_P(LiveAnalysis, ReportsThePlantedFaultsWithStatistics)
{
    const bool checkOrder = GetParam();
    WriteConfig({ FutGroup() });
    std::vector<std::string> options { "--gaps", "-s" };
    if (checkOrder) {
        options.push_back("--check_order");
    }
    const auto datagrams = testfast::SampleDatagrams();
    auto program = Start(Args("analyse", options));
    PacedSender sender({}, Taken(*program));
    sender.sendAll(kGroupA, kPortA, datagrams);
    ASSERT_TRUE(sender.waitConfirmed(datagrams.size()));
    const auto r = Stop(*program);
    ExpectOrderlyStop(r);

    const std::string report = Output(kFileA, ".gap");
    // The connection's own statistics, and the run's.
    EXPECT_NE(report.find("Format: local time: "), std::string::npos) << report.substr(0, 300);
    EXPECT_EQ(testfast::StatisticsCount(report), datagrams.size());
    EXPECT_EQ(testfast::StatisticsCount(r.out), datagrams.size());
    const std::string gaps = WithoutTimes(GapLines(report));
    if (checkOrder) {
        EXPECT_EQ(gaps, sample::kOrderCheckReport);
        // The process log names the connection.
        EXPECT_NE(WithoutTimes(r.out).find(kConnectionA
                      + ", SendingTime: 2026-03-02 10:00:04.001, Message duplicate: (prev. MsgSeqNum=2000, 2000)\n"),
            std::string::npos)
            << r.out;
    } else {
        // Held gaps wait for late messages, which may fill them; out-of-order and duplicate
        // messages are not reported.
        for (const char* gap : { "Gap: (399, 403), Gap size: 3\n", "Gap: (1233, 1235), Gap size: 1\n",
                 "Gap: (2499, 2510), Gap size: 10\n", "20260302100005600 SequenceReset, NewSeqNo= 5000\n" }) {
            EXPECT_EQ(Count(gaps, gap), 1u) << gap << gaps;
        }
        EXPECT_EQ(gaps.find("Incorrect message order"), std::string::npos) << gaps;
        EXPECT_EQ(gaps.find("Message duplicate"), std::string::npos) << gaps;
    }
}

INSTANTIATE_TEST_SUITE_P(OrderCheck, LiveAnalysis, ::testing::Bool(),
    [](const auto& info) { return info.param ? std::string("Checked") : std::string("Unchecked"); });

struct StopCase
{
    const char* name;
    const char* mode;
    int signum;
    friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class LiveStopRequest : public LiveDecode, public ::testing::WithParamInterface<StopCase>
{};

TEST_P(LiveStopRequest, CompletesTheOutputBeforeStoppedAndEndsWithStatusZero)
{
    const StopCase& c = GetParam();
    const bool decoding = std::string(c.mode) == "decode";
    WriteConfig({ FutGroup() });
    // 1 to 150 without 101 and 102
    std::vector<std::string> datagrams = testfast::PlannedDatagrams(1, 100);
    const auto rest = testfast::PlannedDatagrams(103, 150);
    datagrams.insert(datagrams.end(), rest.begin(), rest.end());

    auto program = Start(
        Args(c.mode, decoding ? std::vector<std::string> {} : std::vector<std::string> { "--gaps", "-s" }));
    PacedSender sender({}, Taken(*program));
    sender.sendAll(kGroupA, kPortA, datagrams);
    ASSERT_TRUE(sender.waitConfirmed(datagrams.size()));
    program->signal(c.signum);
    ASSERT_TRUE(program->waitForOutput("Stopped\n", 30)) << program->output();
    // Complete already when "Stopped" is shown, whether or not the process has ended yet.
    if (decoding) {
        const std::string live = Output(kFileA, ".txt");
        EXPECT_EQ(testfast::ParseJson(live).rfind("ERROR", 0), std::string::npos)
            << live.substr(live.size() - std::min<size_t>(live.size(), 200));
        EXPECT_TRUE(live == DecodeRecording(datagrams));
    } else {
        EXPECT_EQ(Count(Output(kFileA, ".gap"), "Gap: (100, 103), Gap size: 2\n"), 1u) << Output(kFileA, ".gap");
    }
    ExpectOrderlyStop(program->wait(60));
}

INSTANTIATE_TEST_SUITE_P(Signals, LiveStopRequest,
    ::testing::Values(StopCase { "DecodeTerm", "decode", SIGTERM }, StopCase { "DecodeQuit", "decode", SIGQUIT },
        StopCase { "AnalyseTerm", "analyse", SIGTERM }, StopCase { "AnalyseQuit", "analyse", SIGQUIT }),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase
{
    const char* name;
    const char* mode;
    std::vector<std::string> options;
    ConnectionXml connection;
    const char* lastError; // regular expression of the last line on standard error
    const char* lineBefore = nullptr; // of the line before it, when it matters
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeStartFailure : public LiveDecode, public ::testing::WithParamInterface<FailureCase>
{};

TEST_P(DecodeStartFailure, EndsTheRunWithItsErrorLinesAndStatusOne)
{
    const FailureCase& c = GetParam();
    WriteConfig({ FutGroup({ c.connection }) });
    const auto r = testfast::runBrenwick(Args(c.mode, c.options), dir_.path().string(), 60);
    EXPECT_EQ(r.status, 1);
    const auto lines = Lines(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(c.lastError))) << r.err;
    if (c.lineBefore != nullptr) {
        ASSERT_GE(lines.size(), 2u) << r.err;
        EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], std::regex(c.lineBefore))) << r.err;
    }
    EXPECT_EQ(r.out.find("Format: local time: "), std::string::npos) << r.out;
}

#define NOT_BOUND                                                                                                      \
    R"(Error bind: Cannot assign requested address joining multicast group  for feed default: 239\.195\.10\.1 via interface 127\.0\.0\.1:22001)"

INSTANTIATE_TEST_SUITE_P(Causes, DecodeStartFailure,
    ::testing::Values(FailureCase { "DecodeBindAddressNotLocal", "decode", { "--bind_address", "10.9.9.9" }, {},
                          R"(std::exception: MulticastReceiver start fail: 239\.195\.10\.1 22001)", NOT_BOUND },
        FailureCase { "AnalyseBindAddressNotLocal", "analyse", { "--bind_address", "10.9.9.9" }, {},
            R"(std::exception: MulticastReceiver start fail: 239\.195\.10\.1 22001)", NOT_BOUND },
        FailureCase { "GroupAddressUnreadable", "decode", {}, WithGroup("239.195.10"),
            R"(boost::system::system_error: make_address "239\.195\.10": Invalid argument)" },
        FailureCase { "TemplatesMissing", "decode", { "--templates", "missing.xml" }, {},
            R"(.*\[ERR S1\] Can't read XML templates\.)" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
