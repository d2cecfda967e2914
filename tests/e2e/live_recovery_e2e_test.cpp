// Periodic recovery in live decode runs of the built program: a private network carries the
// incremental feed, the replay-service double listens on 127.0.0.1 inside it.
#include "support/json_check.h"
#include "support/live_feed.h"
#include "support/live_run.h"
#include "support/private_mounts.h"
#include "support/replay_service.h"
#include "support/run_program.h"
#include "support/sample_feed.h"

#include <gtest/gtest.h>

#include <csignal>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

using testfast::PacedSender;
using testfast::ReplayService;
using namespace testfast::live;
namespace sample = testfast::sample;

// Runs the built program in decode mode with periodic recovery against a ReplayService double on
// 127.0.0.1. Each test writes a config whose FUT group pairs an incremental connection with a
// Historical Replay connection to the double, starts the program, feeds planned datagrams through
// a PacedSender and waits for the run to end. Replayed and Replay build what the double answers.
// FixFrame and Conversations build the frames the double should receive, in order, so plain
// equality compares them. ExpectRecoveryFinished holds the common end-of-run rules, and
// ExpectNoPassword checks the password appears in no output.
const std::string kPassword = "Xy7-very-secret";

// The service replays the very messages of the feed.
std::string Replayed(uint32_t first, uint32_t last)
{
    // Joins one reply frame per sequence number from first to last inclusive, built from the
    // planned messages the feed also sends, so recorded recovery messages can be matched against
    // the incremental dump; first greater than last gives an empty string.
    std::string out;
    for (uint32_t seq = first; seq <= last; ++seq) {
        out += testfast::ReplyFrame(sample::Encode(sample::PlanMessage(seq)));
    }
    return out;
}

std::vector<ReplayService::Step> Replay(uint32_t first, uint32_t last)
{
    // Script for one request: send messages first to last, then a logout reply given last + 1,
    // then expect a frame of type '5' back; Replay(6, 10) sends five messages and a logout given
    // 11.
    return ReplayService::Conversation(
        { ReplayService::Send(Replayed(first, last) + testfast::LogoutReply(last + 1)), ReplayService::Expect('5') });
}

// A FIX frame around body (written with '|' for SOH).
std::string FixFrame(const std::string& body)
{
    // The length field counts only the body, not this header; '|' becomes SOH in Soh, one byte
    // each, so the count is unchanged.
    const std::string head = "8=FIXT.1.1|9=" + std::to_string(body.size()) + "|";
    const std::string frame = testfast::Soh(head + body);
    // Checksum is the sum of every byte of header and body after SOH substitution, taken modulo
    // 256; the cast keeps bytes above 127 positive.
    unsigned sum = 0;
    for (const char c : frame) {
        sum += static_cast<unsigned char>(c);
    }
    char trailer[8];
    // Always three digits, e.g. a sum of 1029 gives 1029 % 256 = 5 and "10=005" plus SOH, seven
    // characters that fit the eight-byte buffer with its terminator.
    std::snprintf(trailer, sizeof trailer, "10=%03u\x01", sum % 256);
    return frame + trailer;
}

std::vector<std::string> Conversations(const std::vector<std::pair<int, int>>& ranges)
{
    std::vector<std::string> frames;
    // For each range the program must send three frames in this order: logon with user and
    // password, the request naming begin and end, then logout.
    for (const auto& [begin, end] : ranges) {
        frames.push_back(FixFrame("35=A|553=trader|554=" + kPassword + "|"));
        frames.push_back(
            FixFrame("35=V|262=reqId|1182=" + std::to_string(begin) + "|1183=" + std::to_string(end) + "|"));
        frames.push_back(FixFrame("35=5|"));
    }
    return frames;
}

// "Wait recovery finish...", later "Recovery finished" as the last line, never "Stopped",
// status 0.
void ExpectRecoveryFinished(const testfast::ProgramResult& r)
{
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t wait = r.out.find("\nWait recovery finish...\n");
    // ASSERT stops here when the wait line is missing, since the next search starts from its
    // position.
    ASSERT_NE(wait, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nRecovery finished\n", wait), std::string::npos) << r.out;
    // Nothing may be printed after the finish line.
    EXPECT_TRUE(r.out.ends_with("\nRecovery finished\n")) << r.out;
    EXPECT_EQ(r.out.find("Stopped"), std::string::npos) << r.out;
}

// Fixture adding sample templates and the password file to the LiveRun directory, plus helpers for
// recovery arguments, the replay connection entry and the recovery file path.
class LiveRecovery : public LiveRun
{
protected:
    void SetUp() override
    {
        LiveRun::SetUp();
        CopySampleTemplates();
        // The program reads this file through --logon_password_file in Args.
        dir_.write("pass", kPassword + "\n");
    }

    static ConnectionXml ReplayConnection(const ReplayService& service)
    {
        return { "Historical Replay", "A", "TCP/IP", "", "127.0.0.1", service.port() };
    }

    static std::vector<std::string> Args(const std::vector<std::string>& recovery)
    {
        // Fixed recovery options come first, ending with --recovery; each test's own options are
        // appended after it.
        std::vector<std::string> extra { "--templates", "templates.xml", "--logon_user", "trader",
            "--logon_password_file", "pass", "--recovery" };
        extra.insert(extra.end(), recovery.begin(), recovery.end());
        return LiveRun::Args("decode", extra);
    }

    static std::string RecoveryFile(const ReplayService& service)
    {
        return "/FUT_T_5/Historical Replay_A_127.0.0.1_" + std::to_string(service.port()) + ".txt";
    }

    void ExpectNoPassword(const testfast::ProgramResult& r, const std::string& recoveryFile)
    {
        for (const std::string& seen : { r.out, r.err, Read(recoveryFile) }) {
            EXPECT_EQ(seen.find(kPassword), std::string::npos);
        }
    }
};

TEST_F(LiveRecovery, RequestsEachPeriodRecordsTheConversationsChecksThemAndEndsAfterTheRepeats)
{
    ReplayService service({ Replay(6, 10), Replay(16, 20) }, 20);
    // The OPT group has only connection B, so it reports no recovery settings and gets no
    // restorer.
    WriteConfig({ FutGroup({ ConnectionXml {}, ReplayConnection(service) }),
        GroupXml(R"(feedType="OPT" marketID="T" marketDepth="5")", { ConnectionB() }) });
    // The tenth message makes the first request, for 6-10, and the twentieth the second, for
    // 16-20; repeat 2 ends the run after both.
    auto program = Start(Args({ "--period", "10", "--count", "5", "--repeat", "2", "--recovery_check" }));
    PacedSender sender({}, Taken(*program));
    sender.sendAll(kGroupA, kPortA, testfast::PlannedDatagrams(1, 10));
    // One period after another, so that no due range replaces the one before it.
    ASSERT_TRUE(service.WaitForStep(0, 3));
    sender.sendAll(kGroupB, kPortB, testfast::PlannedDatagrams(1, 30)); // its group has no restorer
    std::vector<std::string> second = testfast::PlannedDatagrams(11, 20);
    // Index 7 of a list starting at 11 is message 18, so the replay holds 18 while the dump does
    // not, and the check must report it.
    second.erase(second.begin() + 7); // 18 is lost live
    sender.sendAll(kGroupA, kPortA, second);
    const auto r = program->wait(60);
    // The double is finished only after the program has ended, so its frames and problems are
    // complete.
    service.Finish();
    ExpectRecoveryFinished(r);

    EXPECT_EQ(service.problems(), std::vector<std::string> {});
    EXPECT_EQ(service.frames(), Conversations({ { 6, 10 }, { 16, 20 } }));

    const std::string run = RunDirectory();
    const auto lines = Lines(r.out);
    // Guards the slice below, which would run past the end with fewer than eight lines.
    ASSERT_GE(lines.size(), 8u) << r.out;
    // Startup lines: the FUT group creates its recovery client and prints the quoted recovery
    // file, the OPT group reports no settings, and each group prints its dump file and multicast
    // source.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8),
        (std::vector<std::string> { "[FUT_T_5] Start Recovery Client initialization.",
            "\"" + run + RecoveryFile(service) + "\"", "[FUT_T_5]Recovery Client created", run + "/FUT_T_5/" + kFileA,
            "muticast source ip 0.0.0.0", "[OPT_T_5] There is NO connection settings for Recovery Client.",
            run + "/OPT_T_5/" + kFileB, "muticast source ip 0.0.0.0" }));

    // The checks and the restorer report on standard error, in any order.
    EXPECT_EQ(Count(r.err, "TCP Recovery cheched in range: 6 - 10\n"), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "TCP Recovery cheched in range: 16 - 20\n"), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "Restorer stopped\n"), 1u) << r.err;
    // The single ERROR is the one for message 18.
    EXPECT_EQ(Count(r.err, "ERROR"), 1u) << r.err;
    EXPECT_TRUE(std::regex_search(r.err,
        std::regex(R"((^|\n)ERROR: Recovery message not found in Incremental dump file! Line: \d+, Recovery msg: )"
                   R"(\{"MessageType": "X", [^\n]*"MsgSeqNum": 18, [^\n]*\}\n)")))
        << r.err;

    const std::string recorded = testfast::ParseJson(Read(run + RecoveryFile(service)));
    // rfind at position 0 only tests whether the recording starts with a request object.
    EXPECT_EQ(recorded.rfind("[{\"request\":", 0), 0u) << recorded.substr(0, 300);
    for (const auto& [begin, end] : { std::pair { 6, 10 }, std::pair { 16, 20 } }) {
        // Each request is recorded exactly once and each replayed message of it exactly once, so a
        // repeated or dropped message fails.
        EXPECT_EQ(Count(recorded,
                      "\"ApplBegSeqNum\":" + std::to_string(begin) + ",\"ApplEndSeqNum\":" + std::to_string(end) + ","),
            1u);
        for (int seq = begin; seq <= end; ++seq) {
            EXPECT_EQ(
                Count(recorded, "\"MessageType\":\"X\",\"ApplVerID\":\"9\",\"MsgSeqNum\":" + std::to_string(seq) + ","),
                1u)
                << seq;
        }
    }
    ExpectNoPassword(r, run + RecoveryFile(service));
    // The decoded dump must not start with an ERROR.
    EXPECT_EQ(testfast::ParseJson(Read(run + "/FUT_T_5/" + kFileA + ".txt")).rfind("ERROR", 0), std::string::npos);
}

TEST_F(LiveRecovery, RefusedLogonEndsTheGroupsRecoveryAndTheRun)
{
    // The double answers the logon with a logout, so the first answer is not a Logon.
    ReplayService service({ ReplayService::Expect('A'), ReplayService::Send(testfast::LogoutReply(1, "refused")) });
    WriteConfig({ FutGroup({ ConnectionXml {}, ReplayConnection(service) }) });
    auto program = Start(Args({ "--period", "10", "--count", "5" }));
    PacedSender sender({}, Taken(*program));
    sender.sendAll(kGroupA, kPortA, testfast::PlannedDatagrams(1, 10));
    const auto r = program->wait(60);
    service.Finish();
    ExpectRecoveryFinished(r);
    EXPECT_EQ(
        r.err, "ERROR: Restorer worker: Logon refused: the first answer of the recovery service is not a Logon\n");
    // The refused group makes no second connection.
    EXPECT_EQ(service.connectionsServed(), 1u);
    ExpectNoPassword(r, RunDirectory() + RecoveryFile(service));
}

// One stop scenario: the double's script, how many datagrams are sent, and how many connections
// the double must have served.
struct StopCase
{
    const char* name;
    std::vector<ReplayService::Step> script;
    uint32_t sent; // datagrams 1 to sent; the tenth makes the first request
    // Zero when no request falls due, so the double must never be connected.
    size_t served;
    friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class LiveRecoveryStop : public LiveRecovery, public ::testing::WithParamInterface<StopCase>
{};

TEST_P(LiveRecoveryStop, TerminationSignalEndsTheWaitForTheRestorer)
{
    const StopCase& c = GetParam();
    ReplayService service(c.script);
    WriteConfig({ FutGroup({ ConnectionXml {}, ReplayConnection(service) }) });
    auto program = Start(Args({ "--period", "10", "--count", "5" }));
    PacedSender sender({}, Taken(*program));
    sender.sendAll(kGroupA, kPortA, testfast::PlannedDatagrams(1, c.sent));
    // Stops only after every datagram is confirmed, so the stop cannot overtake them.
    ASSERT_TRUE(sender.waitConfirmed(c.sent));
    if (c.served != 0) {
        ASSERT_TRUE(service.WaitForStep(0, 3)) << "the request is on its way";
    }
    // More stop signals while the run ends print nothing after its last line.
    const auto r = StopAndSignalAfter(*program, "\nRecovery finished\n");
    ExpectRecoveryFinished(r);
    EXPECT_NE(r.out.find("Try to stop...\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "Restorer stopped\n");
    if (c.served != 0) {
        service.Finish();
        EXPECT_EQ(service.problems(), std::vector<std::string> {}) << "the program closed the connection";
    } else {
        EXPECT_FALSE(service.Connected()) << "the program connected without a request to make";
    }
    // Without a request the double still waits for one: nothing was ever accepted.
    EXPECT_EQ(service.connectionsServed(), c.served);
}

// SilentFeed sends five datagrams, too few for a request, so the program never connects;
// StalledService sends ten, a request is made and the double stalls mid-conversation.
INSTANTIATE_TEST_SUITE_P(Waits, LiveRecoveryStop,
    ::testing::Values(StopCase { "SilentFeed", { ReplayService::Expect('A') }, 5, 0 },
        StopCase { "StalledService", ReplayService::Conversation({ ReplayService::Stall() }), 10, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveRecovery, FullDiskIsReportedOnceNamingTheRecoveryFile)
{
    // A private mount namespace lets the small file system below be mounted for this run only.
    ASSERT_NO_THROW(testfast::enterPrivateMounts());
    std::filesystem::create_directory(dir_.path() / "dump");
    testfast::SmallFileSystem disk(dir_.file("dump"), 64 * 1024);
    // Far more than the room left in the block the recovery file has begun.
    ReplayService service(ReplayService::Conversation(
        { ReplayService::Send(Replayed(1, 40) + testfast::LogoutReply(41)), ReplayService::Expect('5') }));
    WriteConfig({ FutGroup({ ConnectionXml {}, ReplayConnection(service) }) });
    // Repeat 1: a single request ends the run.
    auto program = Start(Args({ "--period", "10", "--count", "5", "--repeat", "1" }));
    PacedSender sender({}, Taken(*program));
    sender.sendAll(kGroupA, kPortA, testfast::PlannedDatagrams(1, 9));
    ASSERT_TRUE(sender.waitConfirmed(9));
    const std::string run = RunDirectory();
    // Filled only after nine datagrams are confirmed, so the run directory and recovery file
    // already exist and the filler takes the space left.
    testfast::SmallFileSystem::Fill(dir_.file(run + "/filler"));
    sender.sendAll(kGroupA, kPortA, testfast::PlannedDatagrams(10, 10)); // the request is due
    const auto r = program->wait(60);
    service.Finish();
    ExpectRecoveryFinished(r);
    EXPECT_EQ(service.problems(), std::vector<std::string> {}) << "the conversation went on";
    // The failed write is reported exactly once, naming the file, and the restorer worker reports
    // no error of its own.
    EXPECT_EQ(Count(r.err, "Can't write file: " + run + RecoveryFile(service) + "\n"), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "Restorer worker"), 0u) << r.err;
}

TEST_F(LiveRecovery, RestorerWithoutAnIncrementalConnectionCountsAsFinished)
{
    // A snapshot connection instead of an incremental one leaves the restorer no request to make.
    ConnectionXml snapshot;
    snapshot.type = "Snapshot";
    // Nothing is ever asked of it.
    const ConnectionXml replay { "Historical Replay", "A", "TCP/IP", "", "127.0.0.1", 9 };
    WriteConfig({ FutGroup({ snapshot, replay }) });
    const auto r = testfast::runBrenwick(Args({}), dir_.path().string(), 60);
    ExpectRecoveryFinished(r);
    // The restorer's stop is the only standard error output.
    EXPECT_EQ(r.err, "Restorer stopped\n");
}

TEST_F(LiveRecovery, WithoutAnyReplayConnectionTheRunIsRefused)
{
    WriteConfig({ FutGroup() });
    const auto r = testfast::runBrenwick(Args({}), dir_.path().string(), 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
        "std::exception: Recovery mode not initialized. There is NO any connections Historical Replay  types in "
        "configuration file.\n");
    // at(0) fails the test if nothing was printed.
    EXPECT_EQ(Lines(r.out).at(0), "[FUT_T_5] There is NO connection settings for Recovery Client.") << r.out;
}

} // namespace
