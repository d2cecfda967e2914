// Live dump runs of the built program inside private networks: what the program records is
// exactly what the test sent, where it is recorded, and how a run fails or stops.
#include "support/live_feed.h"
#include "support/live_run.h"
#include "support/net_namespace.h"
#include "support/orderly_stop.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testfast::ExpectOrderlyStop;
using testfast::PacedSender;
using testfast::RunningBrenwick;
using namespace testfast::live;

const std::string kOneGroup = FutGroup();

// Microseconds of the steady clock since its own epoch. This is the clock the time preamble is
// stamped with, so values taken here can bound the recorded stamps.
int64_t SteadyMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Fixes the mode at "dump". The extra options and the listen address pass straight on to
// LiveRun::Args.
class LiveDump : public LiveRun
{
protected:
    static std::vector<std::string> Args(
        const std::vector<std::string>& extra = {}, const std::string& listenAddress = "127.0.0.1")
    {
        return LiveRun::Args("dump", extra, listenAddress);
    }
};

// One recording layout: preamble adds --with_timestamp_preamble, gzip adds --with_gzip, and name
// becomes the test name and what PrintTo shows.
struct DumpCase
{
    const char* name;
    bool preamble;
    bool gzip;
    friend void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }
};

class DumpedDatagrams : public LiveDump, public ::testing::WithParamInterface<DumpCase>
{};

// Sends the sample, stops the run and reads the recording back. A gzip file is tested and unpacked
// first. The bytes are then compared whole, or record by record when each datagram carries a time
// preamble.
TEST_P(DumpedDatagrams, AreTheSentBytesInOrderAndReadBack)
{
    const DumpCase& c = GetParam();
    WriteConfig({ kOneGroup });
    std::vector<std::string> extra;
    if (c.preamble) {
        extra.push_back("--with_timestamp_preamble");
    }
    if (c.gzip) {
        extra.push_back("--with_gzip");
    }
    const auto datagrams = testfast::SampleDatagrams();
    auto program = Start(Args(extra));
    // Taken once Start has returned, so no reception stamp may lie below it; after is taken once
    // every datagram is confirmed, so no stamp may exceed that.
    const int64_t before = SteadyMicros();
    PacedSender sender({}, Taken(*program));
    sender.sendAll(kGroupA, kPortA, datagrams);
    ASSERT_TRUE(sender.waitConfirmed(datagrams.size()));
    const int64_t after = SteadyMicros();
    ExpectOrderlyStop(Stop(*program));

    // With --with_gzip the file ends in ".gz" instead of ".dump"; the path is relative to the test
    // directory.
    const std::string file = RunDirectory() + "/FUT_T_5/" + kFileA + (c.gzip ? ".gz" : ".dump");
    std::string recorded = Read(file);
    ASSERT_FALSE(recorded.empty()) << file;
    if (c.gzip) {
        // gzip -t checks the whole archive and zcat unpacks it; a throw from either command fails
        // the check.
        EXPECT_NO_THROW(testfast::runCommand("gzip -t " + dir_.file(file))) << "gzip -t refuses " << file;
        ASSERT_NO_THROW(recorded = testfast::commandOutput("zcat " + dir_.file(file)));
    }
    if (!c.preamble) {
        EXPECT_TRUE(recorded == testfast::Concatenated(datagrams)) << "the recording differs from what was sent";
    } else {
        // [8-byte little-endian steady-clock microseconds of the reception][datagram]
        size_t at = 0;
        // Starting from before makes the first stamp meet the same lower bound as the rest, and
        // each later one must not go back.
        int64_t previous = before;
        for (size_t i = 0; i < datagrams.size(); ++i) {
            ASSERT_LE(at + 8 + datagrams[i].size(), recorded.size()) << "record " << i;
            uint64_t stamp = 0;
            // Little-endian read: going from byte 7 down to byte 0 and shifting left leaves byte 0
            // lowest. Bytes 01 02 then six zeros give 2 after b=1, then 2<<8|1 = 513.
            for (int b = 7; b >= 0; --b) {
                stamp = stamp << 8 | static_cast<unsigned char>(recorded[at + static_cast<size_t>(b)]);
            }
            // A stamp above the signed range would turn negative here and fail the next check.
            const auto micros = static_cast<int64_t>(stamp);
            ASSERT_GE(micros, previous) << "record " << i;
            ASSERT_LE(micros, after) << "record " << i;
            previous = micros;
            // The datagram must follow its stamp byte for byte.
            ASSERT_TRUE(recorded.compare(at + 8, datagrams[i].size(), datagrams[i]) == 0) << "record " << i;
            at += 8 + datagrams[i].size();
        }
        // The last record must end exactly at the end of the file: nothing may trail it.
        EXPECT_EQ(at, recorded.size());
    }
    // Only the plain layout is a raw dump that "decode --bin_dump" reads, so only it is decoded.
    if (!c.preamble && !c.gzip) {
        // The recording decodes to what the same datagrams give as a dump file of their own.
        CopySampleTemplates();
        dir_.write("sent.dump", testfast::Concatenated(datagrams));
        // Each decode writes its input's name plus ".json" next to it; the recording's output must
        // equal that of the sent bytes.
        for (const std::string& input : { std::string("sent.dump"), file }) {
            const auto r = testfast::runBrenwick(
                { "decode", "--file", input, "--bin_dump", "--templates", "templates.xml" }, dir_.path().string());
            ASSERT_EQ(r.status, 0) << input << "\n" << r.err;
        }
        const std::string expected = Read("sent.dump.json");
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(Read(file + ".json") == expected) << "the recording decodes differently";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, DumpedDatagrams,
    ::testing::Values(DumpCase { "Plain", false, false }, DumpCase { "TimePreamble", true, false },
        DumpCase { "Gzip", false, true }, DumpCase { "GzipTimePreamble", true, true }),
    [](const auto& info) { return std::string(info.param.name); });

// Only the default FUT_T_5 connection and connection B of group OPT must get a receiver; the
// "TCP/IP" and "UDP" connections must get neither a line nor a file.
TEST_F(LiveDump, TwoConnectionsOfTwoGroupsAreRecordedApartUnderOneRunDirectory)
{
    ConnectionXml replay { "Historical Replay", "", "TCP/IP", "", "10.50.1.20", 16100 };
    ConnectionXml plainUdp { "Snapshot", "A", "UDP", "", "239.195.10.3", 22003 };
    // The second group, feedType "OPT", holds connection B and so gets its own directory beside
    // FUT_T_5.
    WriteConfig({ FutGroup({ ConnectionXml {}, replay, plainUdp }), GroupXml(R"(feedType="OPT")", { ConnectionB() }) });
    const SampleHalves sample(300);

    auto program = Start(Args());
    PacedSender sender({}, Taken(*program));
    SendInTurn(sender, kGroupA, kPortA, sample.first, kGroupB, kPortB, sample.second);
    // The wait covers the datagrams of both halves together.
    ASSERT_TRUE(sender.waitConfirmed(600));
    const auto r = Stop(*program);
    ExpectOrderlyStop(r);

    const std::string run = RunDirectory();
    // The run directory holds exactly one directory per group.
    EXPECT_EQ(Entries(dir_.path() / run), (std::vector<std::string> { "FUT_T_5", "OPT" }));
    const auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 5u) << r.out;
    // Only "UDP/IP" connections get a receiver and lines; both groups share the run time.
    const std::vector<std::string> expected { run + "/FUT_T_5/" + kFileA, "muticast source ip 0.0.0.0",
        run + "/OPT/" + kFileB, "muticast source ip 0.0.0.0" };
    // Each receiving connection prints its file path and its source line, in group order. A single
    // "Format" line for the whole run follows.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), expected);
    EXPECT_EQ(lines[4].rfind("Format: local time: ", 0), 0u);
    // A's dump is the only file in FUT_T_5, so the two connections that are not received made
    // none.
    EXPECT_EQ(Entries(dir_.path() / run / "FUT_T_5"), (std::vector<std::string> { std::string(kFileA) + ".dump" }));
    EXPECT_TRUE(Read(run + "/FUT_T_5/" + kFileA + ".dump") == testfast::Concatenated(sample.first));
    EXPECT_TRUE(Read(run + "/OPT/" + kFileB + ".dump") == testfast::Concatenated(sample.second));
}

// Both halves go to one port, each to its own group; each file must hold only the datagrams sent
// to its group.
TEST_F(LiveDump, ConnectionsSharingAPortRecordOnlyTheirOwnGroup)
{
    // Both sockets are bound to the wildcard address on one port: Linux would give each of
    // them both groups unless told not to.
    ConnectionXml b = ConnectionB();
    // B now differs from A only in its group address.
    b.port = kPortA;
    WriteConfig({ FutGroup({ ConnectionXml {}, b }) });
    const SampleHalves sample(200);

    auto program = Start(Args());
    PacedSender sender({}, Taken(*program));
    SendInTurn(sender, kGroupA, kPortA, sample.first, kGroupB, kPortA, sample.second);
    ASSERT_TRUE(sender.waitConfirmed(400));
    ExpectOrderlyStop(Stop(*program));

    const std::string group = RunDirectory() + "/FUT_T_5/";
    EXPECT_TRUE(Read(group + kFileA + ".dump") == testfast::Concatenated(sample.first));
    // The file name is type, feed, group and port joined by "_", so B's file carries A's port
    // after the move.
    EXPECT_TRUE(Read(group + "Incremental_B_239.195.10.2_22001.dump") == testfast::Concatenated(sample.second));
}

TEST_F(LiveDump, SourceSpecificJoinRecordsOnlyTheConfiguredSource)
{
    testfast::PeerNamespace peer;
    // A second address, added inside the peer, from which the datagrams that must be kept out are
    // sent.
    const char* const otherSource = "10.200.0.3";
    ConnectionXml fromPeer;
    fromPeer.source = testfast::PeerNamespace::REMOTE_ADDRESS;
    WriteConfig({ FutGroup({ fromPeer }) });
    const auto all = testfast::SampleDatagrams(120);
    // The first 20 come from the other source and the remaining 100 from the configured one; only
    // those 100 may be recorded.
    const std::vector<std::string> fromOther(all.begin(), all.begin() + 20);
    const std::vector<std::string> fromRight(all.begin() + 20, all.end());

    // The program listens on the local end of the link to the peer.
    auto program = Start(Args({}, testfast::PeerNamespace::LOCAL_ADDRESS));
    // A plain member on the same interface: the host takes every source, so only the
    // program's own membership can keep the other source out.
    testfast::MulticastListener witness(kGroupA, kPortA, testfast::PeerNamespace::LOCAL_ADDRESS);
    ASSERT_TRUE(peer.runInside([&] {
        // Inside the peer namespace, brwk1 gets the other source's address so that a sender can
        // send from it.
        testfast::runCommand(std::string("ip addr add ") + otherSource + "/24 dev brwk1");
        PacedSender(testfast::Pace {}, {}, otherSource).sendAll(kGroupA, kPortA, fromOther);
        PacedSender(testfast::Pace {}, {}, testfast::PeerNamespace::REMOTE_ADDRESS).sendAll(kGroupA, kPortA, fromRight);
        return true;
    }));
    std::string datagram;
    // The witness must receive all 120, which shows the other source's datagrams did reach the
    // host; their absence from the recording is then the program's doing.
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_TRUE(witness.receive(datagram, 20000)) << "datagram " << i << " did not arrive";
    }
    PacedSender confirmation({}, Taken(*program));
    // The program is expected to confirm as many datagrams as the configured source sent.
    ASSERT_TRUE(confirmation.waitConfirmed(fromRight.size()));
    ExpectOrderlyStop(Stop(*program));

    EXPECT_TRUE(Read(RunDirectory() + "/FUT_T_5/" + kFileA + ".dump") == testfast::Concatenated(fromRight));
}

struct FailureCase
{
    const char* name;
    ConnectionXml connection;
    std::vector<std::string> options;
    const char* lastError; // regular expression of the last line on standard error
    const char* listenAddress = "127.0.0.1";
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class StartFailure : public LiveDump, public ::testing::WithParamInterface<FailureCase>
{};

// The run must end with status 1 on its own, and its last error line must match. It must never
// print the "Format" line, which only a run that began receiving shows.
TEST_P(StartFailure, EndsTheRunWithItsErrorLineAndStatusOne)
{
    const FailureCase& c = GetParam();
    // The group's feedType "G" puts dump files under dump/<run>/G/, as the DumpFileCannotBeMade
    // pattern shows.
    WriteConfig({ GroupXml(R"(feedType="G")", { c.connection }) });
    const auto r = testfast::runBrenwick(Args(c.options, c.listenAddress), dir_.path().string(), 60);
    EXPECT_EQ(r.status, 1);
    const auto lines = Lines(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(c.lastError))) << r.err;
    EXPECT_EQ(r.out.find("Format: local time: "), std::string::npos) << r.out;
}

// The default connection with only its source changed.
ConnectionXml WithSource(const char* source)
{
    ConnectionXml c;
    c.source = source;
    return c;
}

// The default connection with only its type changed; the type leads the connection's file name.
ConnectionXml WithType(const std::string& type)
{
    ConnectionXml c;
    c.type = type;
    return c;
}

// DumpFileCannotBeMade uses a 300-character type, which makes a file name longer than a Linux file
// system accepts for one name.
INSTANTIATE_TEST_SUITE_P(Causes, StartFailure,
    ::testing::Values(FailureCase { "BindAddressNotLocal", {}, { "--bind_address", "10.9.9.9" },
                          "boost::system::system_error: bind: Cannot assign requested address" },
        FailureCase { "GroupAddressUnreadable", WithGroup("239.195.10"), {},
            R"(boost::system::system_error: make_address "239\.195\.10": Invalid argument)" },
        FailureCase { "GroupAddressNotMulticast", WithGroup("10.1.2.3"), {},
            "boost::system::system_error: set_option: Invalid argument" },
        FailureCase { "PlainJoinOnAForeignInterface", {}, {}, "boost::system::system_error: set_option: No such device",
            "10.9.9.9" },
        FailureCase { "SourceJoinOnAForeignInterface", WithSource("127.0.0.1"), {},
            "boost::system::system_error: set_option: No such device", "10.9.9.9" },
        FailureCase { "SourceGivenOnTheCommandLine", {}, { "--src_address", "127.0.0.1" },
            "boost::system::system_error: set_option: No such device", "10.9.9.9" },
        FailureCase { "DumpFileCannotBeMade", WithType(std::string(300, 'x')), {},
            R"(std::exception: Can't open file: dump/[-0-9T_]+/G/x{300}_A_239\.195\.10\.1_22001\.dump)" },
        FailureCase { "FeedConfigurationMissing", {}, { "--config", "missing.xml" },
            "std::exception: Could not load file: missing.xml" }),
    [](const auto& info) { return std::string(info.param.name); });

// The local time as a run directory names it.
std::string LocalRunTime(std::chrono::system_clock::time_point when, bool withoutSeconds)
{
    // localtime_r converts into the caller's tm, so no shared static result is used.
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local {};
    ::localtime_r(&t, &local);
    char text[32];
    // Zero-padded fixed-width fields; the minute form only drops the trailing "_%S". Names of one
    // form therefore sort as their times do, and text has room for either.
    std::strftime(text, sizeof text, withoutSeconds ? "%Y-%m-%dT%H_%M" : "%Y-%m-%dT%H_%M_%S", &local);
    return text;
}

class RunDirectoryName : public LiveDump, public ::testing::WithParamInterface<bool>
{};

// The run directory name must be the local start time. Since names sort as times, it must lie
// between the times taken before and after Start.
TEST_P(RunDirectoryName, IsTheLocalStartTimeToTheSecondOrMinute)
{
    const bool withoutSeconds = GetParam();
    WriteConfig({ kOneGroup });
    const auto before = std::chrono::system_clock::now();
    auto program = Start(
        Args(withoutSeconds ? std::vector<std::string> { "--dump_dir_without_seconds" } : std::vector<std::string> {}));
    const auto after = std::chrono::system_clock::now();
    const auto r = Stop(*program);
    ExpectOrderlyStop(r);

    const std::string run = RunDirectory();
    // RunDirectory gives a path under "dump/"; what follows it is the run's own name.
    const std::string name = run.substr(std::string("dump/").size());
    EXPECT_TRUE(std::regex_match(
        name, std::regex(withoutSeconds ? R"(\d{4}-\d\d-\d\dT\d\d_\d\d)" : R"(\d{4}-\d\d-\d\dT\d\d_\d\d_\d\d)")))
        << name;
    EXPECT_LE(LocalRunTime(before, withoutSeconds), name);
    EXPECT_GE(LocalRunTime(after, withoutSeconds), name);
    const std::string file = run + "/FUT_T_5/" + kFileA;
    EXPECT_EQ(Lines(r.out).at(0), file);
    EXPECT_TRUE(fs::is_regular_file(dir_.path() / (file + ".dump")));
}

INSTANTIATE_TEST_SUITE_P(Forms, RunDirectoryName, ::testing::Bool(),
    [](const auto& info) { return info.param ? std::string("WithoutSeconds") : std::string("WithSeconds"); });

TEST_F(LiveDump, ExistingRunDirectoryRefusesTheRun)
{
    WriteConfig({ kOneGroup });
    // The minute the program will read, whichever side of a minute boundary it starts on.
    const auto now = std::chrono::system_clock::now();
    // Both the current minute and the next one are made, so the minute the program reads exists
    // even if it starts after a boundary.
    for (const auto when : { now, now + std::chrono::minutes(1) }) {
        fs::create_directories(dir_.path() / "dump" / LocalRunTime(when, true));
    }
    const auto r = testfast::runBrenwick(Args({ "--dump_dir_without_seconds" }), dir_.path().string(), 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_match(
        r.err, std::regex(R"(std::exception: Directory already exists: dump/\d{4}-\d\d-\d\dT\d\d_\d\d\n)")))
        << r.err;
    // Nothing was made inside any run directory, so the refusal came before any group directory.
    for (const auto& run : Entries(dir_.path() / "dump")) {
        EXPECT_TRUE(Entries(dir_.path() / "dump" / run).empty()) << run;
    }
}

// Two runs start at once with names to the minute; at most one may take a given name.
TEST_F(LiveDump, OfTwoRunsStartedTogetherOnlyOneTakesARunDirectory)
{
    WriteConfig({ kOneGroup });
    const auto args = Args({ "--dump_dir_without_seconds" });
    RunningBrenwick first(args, dir_.path().string());
    RunningBrenwick second(args, dir_.path().string());
    // Each one either receives or has been refused.
    const auto settled = [](const RunningBrenwick& p) {
        return p.output().find("Format: local time: ") != std::string::npos
            || p.errors().find("Directory already exists: ") != std::string::npos;
    };
    EXPECT_TRUE(testfast::WaitUntil([&] { return settled(first) && settled(second); }))
        << first.output() << first.errors() << second.output() << second.errors();
    const auto a = Stop(first);
    const auto b = Stop(second);
    const auto runs = Entries(dir_.path() / "dump");
    // Both can succeed only when they read two different minutes, each making its own directory.
    if (a.status == 0 && b.status == 0) {
        // They started on two sides of a minute boundary.
        EXPECT_EQ(runs.size(), 2u);
    } else {
        // One status 0 and one status 1 sum to 1: exactly one run was refused.
        EXPECT_EQ(a.status + b.status, 1) << a.err << b.err;
        EXPECT_NE((a.err + b.err).find("Directory already exists: "), std::string::npos) << a.err << b.err;
        ASSERT_EQ(runs.size(), 1u);
        // The winner's run directory holds only its one group.
        EXPECT_EQ(Entries(dir_.path() / "dump" / runs[0]), (std::vector<std::string> { "FUT_T_5" }));
    }
}

// A configuration whose group or connection name must be refused, and the exact error line
// expected.
struct NameCase
{
    const char* name;
    std::vector<std::string> groups;
    const char* lastError;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedName : public LiveDump, public ::testing::WithParamInterface<NameCase>
{};

// The name check must fail the run before anything is written: stdout stays empty, stderr is
// exactly the one error line, and no "dump" directory exists.
TEST_P(RefusedName, FailsTheRunBeforeAnyDirectoryIsMade)
{
    WriteConfig(GetParam().groups);
    const auto r = testfast::runBrenwick(Args(), dir_.path().string(), 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(GetParam().lastError) + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir_.path() / "dump"));
}

// The default connection with only its feed changed; the feed is the second part of the
// connection's file name.
ConnectionXml WithFeed(const std::string& feed)
{
    ConnectionXml c;
    c.feed = feed;
    return c;
}

// The refused name is quoted, with a backslash shown doubled and a control byte as \x and two hex
// digits: tab as \x09, escape as \x1B, delete as \x7F.
#define GROUP_REFUSED "std::exception: The feed group name is not allowed as a file name: "
#define CONNECTION_REFUSED "std::exception: The connection name is not allowed as a file name: "

// In GroupWithEscape the group name is feedType, "_" and marketID joined. In
// SecondGroupRefusedBeforeTheFirstIsMade the valid first group must not get a directory either,
// because every name is checked before any directory is made.
INSTANTIATE_TEST_SUITE_P(Names, RefusedName,
    ::testing::Values(NameCase { "GroupWithoutName", { GroupXml("", { ConnectionXml {} }) }, GROUP_REFUSED "\"\"" },
        NameCase { "GroupDot", { GroupXml(R"(feedType=".")", {}) }, GROUP_REFUSED "\".\"" },
        NameCase { "GroupDotDot", { GroupXml(R"(feedType="..")", {}) }, GROUP_REFUSED "\"..\"" },
        NameCase { "GroupWithSlash", { GroupXml(R"(feedType="../../etc")", {}) }, GROUP_REFUSED "\"../../etc\"" },
        NameCase { "GroupWithBackslash", { GroupXml(R"(feedType="a\b")", {}) }, GROUP_REFUSED "\"a\\\\b\"" },
        NameCase { "GroupWithTab", { GroupXml(R"(feedType="a&#9;b")", {}) }, GROUP_REFUSED "\"a\\x09b\"" },
        NameCase { "GroupWithEscape", { GroupXml(R"(feedType="FUT" marketID="&#27;[2J")", {}) },
            GROUP_REFUSED "\"FUT_\\x1B[2J\"" },
        NameCase { "SecondGroupRefusedBeforeTheFirstIsMade",
            { kOneGroup, GroupXml(R"(feedType="..")", { ConnectionXml {} }) }, GROUP_REFUSED "\"..\"" },
        NameCase { "ConnectionWithSlash", { GroupXml(R"(feedType="G")", { WithType("../x") }) },
            CONNECTION_REFUSED "\"../x_A_239.195.10.1_22001\"" },
        NameCase { "ConnectionWithBackslash", { GroupXml(R"(feedType="G")", { WithFeed("A\\B") }) },
            CONNECTION_REFUSED "\"Incremental_A\\\\B_239.195.10.1_22001\"" },
        NameCase { "ConnectionWithDelete", { GroupXml(R"(feedType="G")", { WithFeed("A&#127;") }) },
            CONNECTION_REFUSED "\"Incremental_A\\x7F_239.195.10.1_22001\"" }),
    [](const auto& info) { return std::string(info.param.name); });

// The stop signal under test, SIGTERM or SIGQUIT.
class StopSignal : public LiveDump, public ::testing::WithParamInterface<int>
{};

TEST_P(StopSignal, CompletesTheFilesBeforeStoppedAndEndsWithStatusZero)
{
    WriteConfig({ kOneGroup });
    const auto datagrams = testfast::SampleDatagrams(200);
    // With gzip on, the check also covers ending the compressed stream on a stop.
    auto program = Start(Args({ "--with_gzip" }));
    PacedSender sender({}, Taken(*program));
    sender.sendAll(kGroupA, kPortA, datagrams);
    ASSERT_TRUE(sender.waitConfirmed(datagrams.size()));
    program->signal(GetParam());
    ASSERT_TRUE(program->waitForOutput("Stopped\n", 30));
    // Complete already when "Stopped" is shown, whether or not the process has ended yet.
    const std::string file = dir_.file(RunDirectory() + "/FUT_T_5/" + kFileA + ".gz");
    std::string unpacked;
    // The archive must already unpack to every sent byte once "Stopped" shows, before the process
    // has ended.
    EXPECT_NO_THROW(unpacked = testfast::commandOutput("zcat " + file));
    EXPECT_TRUE(unpacked == testfast::Concatenated(datagrams));
    ExpectOrderlyStop(program->wait(60));
    // After the process has ended, the archive must still pass gzip's own test.
    EXPECT_NO_THROW(testfast::runCommand("gzip -t " + file));
}

// The signal gives the test its name: Term or Quit.
INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGQUIT),
    [](const auto& info) { return info.param == SIGTERM ? std::string("Term") : std::string("Quit"); });

} // namespace
