/*
 * Runs RecoveryClient end to end against ReplayService, a scripted local service that records the
 * frames it receives and any deviation from its script. Each test builds a client on a fresh
 * recovery file and lets Request play out over a real TCP connection. It then compares the wire
 * frames, the file written in the json or text layout, and the log. Fault, stop and time-out cases
 * check how a request ends, and UnansweredName swaps in a resolver that never answers to test the
 * wait on a name lookup.
 */
#include "src/recovery/recovery_client.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/system/system_error.hpp>

#include "src/recovery/message_decoder.h"
#include "support/capture_stream.h"
#include "support/json_check.h"
#include "support/private_mounts.h"
#include "support/replay_service.h"
#include "support/sample_registry.h"
#include "support/silent_resolver.h"
#include "support/temp_dir.h"

namespace {

using namespace testfast;
using Step = ReplayService::Step;
constexpr auto Conversation = ReplayService::Conversation;

const std::string kTemplates = sample::TemplatesPath();
const std::string kPassword = "s3cret";

// What the client must put on the wire for user trader, the range 1 to 3 and the Logout.
const std::string kLogonFrame = Soh("8=FIXT.1.1|9=27|35=A|553=trader|554=s3cret|10=195|");
const std::string kRequestFrame = Soh("8=FIXT.1.1|9=29|35=V|262=reqId|1182=1|1183=3|10=147|");
const std::string kLogoutFrame = Soh("8=FIXT.1.1|9=5|35=5|10=246|");

// Three replies and the service's Logout, then the client's own Logout (35=5) is expected; the
// outputs below show the Logon answer and the request exchange coming before these steps.
std::vector<Step> NormalConversation()
{
    return Conversation({ ReplayService::Send(IncrementalReply(1)), ReplayService::Send(IncrementalReply(2)),
        ReplayService::Send(IncrementalReply(3)), ReplayService::Send(LogoutReply(5)), ReplayService::Expect('5') });
}

class RecoveryConversation : public ::testing::Test
{
protected:
    // The 500 ms time-out keeps the stall cases short; timestamps stay off by default so records
    // compare exactly.
    RecoveryClient MakeClient(const ReplayService& service, const std::string& format, bool timestamps = false)
    {
        RecoveryClient::Config config { kTemplates, "127.0.0.1", service.port(), format, "trader", kPassword };
        RecoveryClient client(config, std::ofstream(dir_.file("recovery.txt")), timestamps, logger_);
        client.SetTimeout(std::chrono::milliseconds(500));
        return client;
    }

    // Runs one request to its end; the text of the failure it threw, empty when none.
    std::string Run(ReplayService& service, const std::string& format, bool isDecode = true)
    {
        std::string failure;
        {
            // The client is destroyed inside this scope, before Finish, so its connection is
            // closed and the file is complete with its closing bracket when Output reads it.
            RecoveryClient client = MakeClient(service, format);
            try {
                client.Request("1", "3", isDecode);
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        service.Finish();
        return failure;
    }

    std::string Output() const { return readFile(dir_.file("recovery.txt")); }

    // The JSON layout's response record of a reply frame.
    std::string Response(const std::string& frame)
    {
        // Decodes the reply frame with the sample registry in the json layout and wraps it the way
        // a response record is expected to look.
        return R"({"response":{"msg":)" + ParseJson(Decode(frame.data(), frame.size(), registry_, "json", logger_))
            + "}}";
    }

    static std::string Request(const std::string& fields) { return R"({"request":{)" + fields + "}}"; }

    TempDir dir_;
    std::ostringstream log_;
    Log::LockLogger logger_ { log_, false };
    Fast::Codecs::TemplateRegistryPtr registry_ = sample::Registry();
};

const std::string kLogonRecord = R"("BeginString":"FIXT.1.1","MessageType":"A","Username":"trader")";
const std::string kRequestRecord = R"("BeginString":"FIXT.1.1","BodyLength":29,"MessageType":"V",)"
                                   R"("MDReqId":"reqId","ApplBegSeqNum":1,"ApplEndSeqNum":3,"CheckSum":147)";
const std::string kLogoutRecord = R"("BeginString":"FIXT.1.1","BodyLength":5,"MessageType":"5","CheckSum":246)";

TEST_F(RecoveryConversation, JsonRecordsEveryMessageBothWays)
{
    ReplayService service(NormalConversation());
    EXPECT_EQ(Run(service, "json"), "");
    EXPECT_EQ(service.frames(), (std::vector<std::string> { kLogonFrame, kRequestFrame, kLogoutFrame }));
    EXPECT_EQ(service.problems(), std::vector<std::string> {});
    // Records follow the wire order: the client's Logout is written after the service's Logout
    // reply that it answers.
    EXPECT_EQ(ParseJson(Output()),
        "[" + Request(kLogonRecord) + "," + Response(LogonReply()) + "," + Request(kRequestRecord) + ","
            + Response(IncrementalReply(1)) + "," + Response(IncrementalReply(2)) + "," + Response(IncrementalReply(3))
            + "," + Response(LogoutReply(5)) + "," + Request(kLogoutRecord) + "]");
    // A clean conversation leaves nothing in the log.
    EXPECT_EQ(log_.str(), "");
}

TEST_F(RecoveryConversation, TextLayoutWritesRequestsAsSentAndRepliesAsDecoded)
{
    ReplayService service(NormalConversation());
    EXPECT_EQ(Run(service, "text"), "");
    // The decoded entries block of reply n: RptSeq and the last digit of the price follow n.
    const auto entries = [](int n) {
        return " MDEntries[]=Sequence: NoMDEntries[268] = 1 {\n"
               "  [0]:  MDUpdateAction[279]=0 MDEntryType[269]=0 SecurityID[48]=42 SecurityIDSource[22]=8 RptSeq[83]="
            + std::to_string(n) + " MDEntryPx[270]=100.0" + std::to_string(n)
            + " MDEntrySize[271]=5 MDEntryTime[273]=100000000\n  }\n";
    };
    // Requests appear as the frames sent, except that the Logon loses its BodyLength, Password and
    // CheckSum; each reply appears as its decoded text.
    EXPECT_EQ(Output(),
        Soh("8=FIXT.1.1|35=A|553=trader|")
            + "TemplateID=5 MessageType[35]=A ApplVerID[1128]=9 SenderCompID[49]=REPLAY TargetCompID[56]=CLIENT "
              "MsgSeqNum[34]=1 SendingTime[52]=20260302100000000 HeartBtInt[108]=30\n"
            + kRequestFrame
            + "TemplateID=1 MessageType[35]=X ApplVerID[1128]=9 MsgSeqNum[34]=1 SendingTime[52]=20260302100000001 "
              "TradingSessionID[336]=MAIN\n"
            + entries(1)
            + "TemplateID=1 MessageType[35]=X ApplVerID[1128]=9 MsgSeqNum[34]=2 SendingTime[52]=20260302100000002 "
              "TradingSessionID[336]=MAIN\n"
            + entries(2)
            + "TemplateID=1 MessageType[35]=X ApplVerID[1128]=9 MsgSeqNum[34]=3 SendingTime[52]=20260302100000003 "
              "TradingSessionID[336]=MAIN\n"
            + entries(3)
            + "TemplateID=6 MessageType[35]=5 ApplVerID[1128]=9 SenderCompID[49]=REPLAY TargetCompID[56]=CLIENT "
              "MsgSeqNum[34]=5 SendingTime[52]=20260302100000500\n"
            + kLogoutFrame);
}

TEST_F(RecoveryConversation, RawModeCopiesTheReplyBytesUntilTheServiceCloses)
{
    // Two replies in one segment and the Logout, then the service closes; reading ends at the
    // close, not at the Logout.
    ReplayService service(Conversation({ ReplayService::Send(IncrementalReply(1) + IncrementalReply(2)),
        ReplayService::Send(LogoutReply(3)), ReplayService::Close() }));
    EXPECT_EQ(Run(service, "json", false), "");
    // With isDecode false, the client sends no Logout of its own: only the Logon and the request
    // frames reach the service.
    EXPECT_EQ(service.frames(), (std::vector<std::string> { kLogonFrame, kRequestFrame }));
    // the Logon answer, then every byte after the request, nothing written around them
    EXPECT_EQ(Output(), "[" + LogonReply() + IncrementalReply(1) + IncrementalReply(2) + LogoutReply(3) + "]")
        << "a periodic client always has its layout";
}

TEST_F(RecoveryConversation, TimeStampsLeadEveryRecord)
{
    ReplayService service(NormalConversation());
    {
        RecoveryClient client = MakeClient(service, "json", true);
        client.Request("1", "3", true);
    }
    service.Finish();
    const std::string parsed = ParseJson(Output());
    size_t records = 0;
    size_t stamped = 0;
    // Counts every request and response record and checks that its object opens with a ts key
    // holding a digit.
    for (const char* opener : { R"({"request":{)", R"({"response":{)" }) {
        for (size_t at = parsed.find(opener); at != std::string::npos; at = parsed.find(opener, at + 1)) {
            ++records;
            const size_t value = at + std::string(opener).size();
            stamped += parsed.compare(value, 5, R"("ts":)") == 0 && std::isdigit(parsed[value + 5]) ? 1 : 0;
        }
    }
    // Eight records: the Logon and its answer, the request, three replies, the service's Logout
    // and the client's Logout.
    EXPECT_EQ(records, 8u) << parsed;
    EXPECT_EQ(stamped, records) << parsed;
}

TEST_F(RecoveryConversation, LogonAnswerSplitOverTwoSegments)
{
    // Written out in full instead of through Conversation so the Logon answer can be sent in two
    // segments, which the client must join before it sends the request.
    ReplayService service({ ReplayService::Expect('A'), ReplayService::SendInTwo(LogonReply(), 6),
        ReplayService::Expect('V'), ReplayService::Send(IncrementalReply(1)), ReplayService::Send(LogoutReply(2)),
        ReplayService::Expect('5') });
    EXPECT_EQ(Run(service, "json"), "");
    EXPECT_EQ(service.frames(), (std::vector<std::string> { kLogonFrame, kRequestFrame, kLogoutFrame }));
    EXPECT_EQ(ParseJson(Output()),
        "[" + Request(kLogonRecord) + "," + Response(LogonReply()) + "," + Request(kRequestRecord) + ","
            + Response(IncrementalReply(1)) + "," + Response(LogoutReply(2)) + "," + Request(kLogoutRecord) + "]");
}

TEST_F(RecoveryConversation, EmptyFrameIsRecordedAsNullAndReadingGoesOn)
{
    ReplayService service(Conversation({ ReplayService::Send(ReplyFrame("")), ReplayService::Send(IncrementalReply(1)),
        ReplayService::Send(LogoutReply(2)), ReplayService::Expect('5') }));
    EXPECT_EQ(Run(service, "json"), "");
    // The empty frame becomes a null msg, and the replies after it are still read and recorded.
    EXPECT_EQ(ParseJson(Output()),
        "[" + Request(kLogonRecord) + "," + Response(LogonReply()) + "," + Request(kRequestRecord) + ","
            + R"({"response":{"msg":null}},)" + Response(IncrementalReply(1)) + "," + Response(LogoutReply(2)) + ","
            + Request(kLogoutRecord) + "]");
}

TEST_F(RecoveryConversation, FramesAfterTheServiceLogoutAreNotRead)
{
    // Two frames follow the Logout in the same segment; the client stops reading at the Logout, so
    // they never appear, and it still sends its own Logout.
    ReplayService service(Conversation({ ReplayService::Send(IncrementalReply(1)),
        ReplayService::Send(LogoutReply(2) + IncrementalReply(9) + IncrementalReply(10)),
        ReplayService::Expect('5') }));
    EXPECT_EQ(Run(service, "json"), "");
    EXPECT_EQ(service.problems(), std::vector<std::string> {});
    EXPECT_EQ(ParseJson(Output()),
        "[" + Request(kLogonRecord) + "," + Response(LogonReply()) + "," + Request(kRequestRecord) + ","
            + Response(IncrementalReply(1)) + "," + Response(LogoutReply(2)) + "," + Request(kLogoutRecord) + "]");
}

// A conversation that goes wrong ends the request with an error naming what happened; the
// records written before stay, and the output is still one valid JSON array.
struct FaultCase
{
    const char* name;
    std::vector<Step> script;
    const char* error; // how the failure's text starts
    size_t replies; // reply records written before the failure
    // Whether the V request was recorded before the failure.
    bool requestSent;
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class RecoveryFault : public RecoveryConversation, public ::testing::WithParamInterface<FaultCase>
{};

TEST_P(RecoveryFault, EndsTheRequestWithAnErrorAndKeepsTheRecords)
{
    const FaultCase& c = GetParam();
    ReplayService service(c.script);
    const std::string failure = Run(service, "json");
    // rfind from position 0 tests that the failure text starts with the expected prefix.
    EXPECT_EQ(failure.rfind(c.error, 0), 0u) << failure;
    EXPECT_EQ(service.problems(), std::vector<std::string> {});
    const std::string parsed = ParseJson(Output());
    // ASSERT because the counts below mean nothing unless the file parsed into an array.
    ASSERT_EQ(parsed.rfind("[", 0), 0u) << parsed;
    const auto count = [&parsed](const std::string& what) {
        size_t n = 0;
        for (size_t at = parsed.find(what); at != std::string::npos; at = parsed.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count(R"({"response":)"), c.replies) << parsed;
    EXPECT_EQ(count(R"("MessageType":"V")"), c.requestSent ? 1u : 0u) << parsed;
    // A client Logout is the only request with BodyLength 5; after a fault none is recorded.
    EXPECT_EQ(count(R"({"request":{"BeginString":"FIXT.1.1","BodyLength":5)"), 0u) << "no Logout after a fault";
}

// Reply counts include the Logon answer. The expected messages show the four length bytes read
// with the lowest byte first: 01 00 01 00 gives 1 + 65536 = 65537, one above the limit. The length
// 65536 itself is accepted, so the client then waits for the rest of that frame and meets the
// close. Stall keeps the connection open, so the error comes from the client's own check or
// time-out, not from an end of file.
INSTANTIATE_TEST_SUITE_P(Scripts, RecoveryFault,
    ::testing::Values(
        FaultCase { "RefusedLogon", { ReplayService::Expect('A'), ReplayService::Send(LogoutReply(1, "refused")) },
            "Logon refused: ", 1, false },
        FaultCase { "AnswerThatIsNoMessage",
            { ReplayService::Expect('A'), ReplayService::Send(ReplyFrame("")), ReplayService::Stall() },
            "Logon refused: ", 1, false },
        FaultCase { "HugeFrameLength",
            Conversation({ ReplayService::Send(IncrementalReply(1)), ReplayService::Send("\xff\xff\xff\xff"),
                ReplayService::Stall() }),
            "read: the frame length 4294967295 is above the limit of 65536 bytes", 2, true },
        FaultCase { "FrameLengthJustAboveTheLimit",
            Conversation({ ReplayService::Send(std::string("\x01\x00\x01\x00", 4)), ReplayService::Stall() }),
            "read: the frame length 65537 is above the limit of 65536 bytes", 1, true },
        FaultCase { "FrameLengthAtTheLimitIsRead",
            Conversation({ ReplayService::Send(std::string("\x00\x00\x01\x00", 4) + "abc"), ReplayService::Close() }),
            "read: End of file", 1, true },
        FaultCase { "StallBeforeTheLogonAnswer", { ReplayService::Expect('A'), ReplayService::Stall() },
            "read: Connection timed out", 0, false },
        FaultCase { "StallInTheReplay",
            Conversation({ ReplayService::Send(IncrementalReply(1)), ReplayService::Stall() }),
            "read: Connection timed out", 2, true },
        FaultCase { "CloseInsideAFrame",
            Conversation({ ReplayService::Send(IncrementalReply(1)),
                ReplayService::Send(IncrementalReply(2).substr(0, 9)), ReplayService::Close() }),
            "read: End of file", 2, true },
        FaultCase { "CloseInsideALengthPrefix",
            Conversation({ ReplayService::Send(std::string("\x10\x00", 2)), ReplayService::Close() }),
            "read: End of file", 1, true }),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(RecoveryConversation, RefusedConnectionNamesTheOperation)
{
    uint16_t port = 0;
    {
        ReplayService closed({});
        // The port of a service that has already shut down, so nothing listens there and the
        // connection is refused.
        port = closed.port();
    }
    RecoveryClient::Config config { kTemplates, "127.0.0.1", port, "json", "trader", kPassword };
    RecoveryClient client(config, std::ofstream(dir_.file("recovery.txt")), false, logger_);
    try {
        client.Request("1", "3", true);
        FAIL() << "connected to a closed port";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("connect: ", 0), 0u) << e.what();
    }
    // A port of -1 fails earlier, at name resolution, and the error names that operation instead.
    config.port = -1;
    RecoveryClient negative(config, std::ofstream(dir_.file("other.txt")), false, logger_);
    try {
        negative.Request("1", "3", true);
        FAIL() << "a negative port resolved";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("resolve: ", 0), 0u) << e.what();
    }
}

TEST_F(RecoveryConversation, StopRequestEndsABlockedRequestAtOnce)
{
    ReplayService service(Conversation({ ReplayService::Send(IncrementalReply(1)), ReplayService::Stall() }));
    RecoveryClient client = MakeClient(service, "json");
    client.SetTimeout(std::chrono::minutes(10)); // only the stop can end it
    std::stop_source stop;
    client.SetStopToken(stop);
    auto request = std::async(std::launch::async, [&client] { client.Request("1", "3", true); });
    ASSERT_TRUE(service.WaitForStep(0, 4)); // the service stalls now
    stop.request_stop();
    ASSERT_EQ(request.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // A stopped request returns without throwing.
    EXPECT_NO_THROW(request.get());
    service.Finish();
    EXPECT_EQ(service.problems(), std::vector<std::string> {}) << "the client closed the connection";
    // a stopped client makes no new connection
    EXPECT_NO_THROW(client.Request("1", "3", true));
}

TEST_F(RecoveryConversation, MovedClientKeepsItsFileAndLayout)
{
    ReplayService service(NormalConversation());
    {
        RecoveryClient first = MakeClient(service, "json");
        // The moved-to client writes the whole conversation into one array that still parses and
        // starts with the Logon record, so the moved-from object neither closes nor reopens it.
        RecoveryClient moved(std::move(first));
        moved.Request("1", "3", true);
    }
    service.Finish();
    const std::string parsed = ParseJson(Output());
    EXPECT_EQ(parsed.rfind(R"([{"request":{"BeginString":"FIXT.1.1","MessageType":"A")", 0), 0u) << Output();
    EXPECT_EQ(Output().find('['), 0u);
    EXPECT_EQ(Output().rfind(']'), Output().size() - 1);
}

TEST_F(RecoveryConversation, PasswordNeverReachesAnyOutput)
{
    // All four pairs of layout and mode; in raw mode the service answers with a Logout and closes.
    for (const char* format : { "json", "text" }) {
        for (bool isDecode : { true, false }) {
            ReplayService service(isDecode
                    ? NormalConversation()
                    : Conversation({ ReplayService::Send(LogoutReply(2)), ReplayService::Close() }));
            // Standard output and standard error are captured as well as the file and the log.
            CaptureStream out(std::cout);
            CaptureStream err(std::cerr);
            EXPECT_EQ(Run(service, format, isDecode), "");
            ASSERT_EQ(service.frames().front(), kLogonFrame) << "the Password goes to the service only";
            for (const std::string& seen : { Output(), out.str(), err.str(), log_.str() }) {
                EXPECT_EQ(seen.find(kPassword), std::string::npos) << format << " " << isDecode;
            }
        }
    }
}

// A full disk: the first failed write of the recovery file is reported once, naming the
// file, whether the layout flushes every record (json: more than the block its bracket has
// begun) or leaves them to the stream's buffer (text: less than the buffer, written at the end).
TEST_F(RecoveryConversation, FullDiskIsReportedOnceNamingTheFile)
{
    ASSERT_NO_THROW(enterPrivateMounts());
    for (const auto& [format, replies] : { std::pair { "json", 40u }, std::pair { "text", 3u } }) {
        const std::filesystem::path folder = dir_.path() / format;
        std::filesystem::create_directory(folder);
        // A 64 KiB file system for this layout's folder.
        SmallFileSystem disk(folder.string(), 64 * 1024);
        std::string replay;
        for (uint32_t n = 1; n <= replies; ++n) {
            replay += IncrementalReply(n);
        }
        ReplayService service(
            Conversation({ ReplayService::Send(replay + LogoutReply(replies + 1)), ReplayService::Expect('5') }));
        const std::string name = (folder / "recovery.txt").string();
        CaptureStream err(std::cerr); // where Error lines go
        {
            RecoveryClient::Config config { kTemplates, "127.0.0.1", service.port(), format, "trader", kPassword };
            RecoveryClient client(config, std::ofstream(name), false, logger_);
            client.SetTimeout(std::chrono::seconds(20));
            client.WatchOutput(name);
            // Filling it only after the client is built lets the opening bracket be written; the
            // writes of the conversation are the ones that fail.
            SmallFileSystem::Fill((folder / "filler").string());
            // Failed writes do not end the request.
            EXPECT_NO_THROW(client.Request("1", std::to_string(replies), true)) << format;
        }
        service.Finish();
        EXPECT_EQ(service.problems(), std::vector<std::string> {}) << "the conversation went on";
        // Exactly one line, however many writes failed after the first.
        EXPECT_EQ(err.str(), "Can't write file: " + name + "\n") << format;
    }
}

// A resolver that never answers: the name is waited for no longer than the time-out or a
// stop, and a numeric address is never asked for at all.
class UnansweredName : public RecoveryConversation
{
protected:
    RecoveryClient MakeClient(const std::string& host, uint16_t port, std::chrono::milliseconds timeout)
    {
        RecoveryClient::Config config { kTemplates, host, port, "json", "trader", kPassword };
        RecoveryClient client(config, std::ofstream(dir_.file("recovery.txt")), false, logger_);
        client.SetTimeout(timeout);
        return client;
    }

    // The text of the failure the request ended with, empty when none. A request still
    // waiting after the deadline ends the test program: nothing else could end it.
    static std::string Ended(std::future<void>& request)
    {
        // A std::async future blocks in its destructor until its task ends, so a request stuck on
        // the resolver would hang the test for good; _Exit ends the program without running
        // destructors.
        if (request.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            std::fprintf(stderr, "the request still waits for the resolver\n");
            std::_Exit(1);
        }
        try {
            request.get();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    SilentResolver resolver_; // first: the namespaces before any thread
};

TEST_F(UnansweredName, TimeOutEndsTheResolution)
{
    // Only the 300 ms time-out can end the wait on a resolver that never answers.
    RecoveryClient client = MakeClient(SilentResolver::HOST, 9000, std::chrono::milliseconds(300));
    auto request = std::async(std::launch::async, [&client] { client.Request("1", "3", true); });
    EXPECT_EQ(Ended(request), "resolve: Connection timed out");
    EXPECT_GT(resolver_.queries(), 0) << "the name server was asked";
    // The client is still alive, so only the opening bracket is there, with no record: the Logon
    // was never sent.
    EXPECT_EQ(Output(), "[");
}

TEST_F(UnansweredName, StopEndsTheResolutionAtOnce)
{
    RecoveryClient client = MakeClient(SilentResolver::HOST, 9000, std::chrono::minutes(10));
    std::stop_source stop;
    client.SetStopToken(stop);
    auto request = std::async(std::launch::async, [&client] { client.Request("1", "3", true); });
    // The stop comes only after the resolver has seen a query, so it lands during the wait.
    ASSERT_TRUE(resolver_.waitForQuery());
    stop.request_stop();
    // A stop ends the request without an error.
    EXPECT_EQ(Ended(request), "");
}

TEST_F(UnansweredName, NumericAddressIsNeverResolved)
{
    ReplayService service(NormalConversation());
    {
        RecoveryClient client = MakeClient("127.0.0.1", service.port(), std::chrono::minutes(10));
        auto request = std::async(std::launch::async, [&client] { client.Request("1", "3", true); });
        EXPECT_EQ(Ended(request), "");
    }
    service.Finish();
    EXPECT_EQ(service.frames(), (std::vector<std::string> { kLogonFrame, kRequestFrame, kLogoutFrame }));
    // A numeric host is connected to directly, with no query to the resolver.
    EXPECT_EQ(resolver_.queries(), 0);
}

struct AddressCase
{
    const char* address;
    bool accepted;
};

TEST(RecoveryClientAddress, HostIsEverythingBeforeTheLastColonAndPortAreDigits)
{
    // The host is everything before the last colon, so a:b:123 gives host a:b and port 123. An
    // address without a colon, with an empty port, or with a non-digit in the port is refused.
    const AddressCase cases[] = { { "10.0.0.1:9000", true }, { "a:b:123", true }, { "10.0.0.1", false },
        { "10.0.0.1:", false }, { "10.0.0.1:90a", false } };
    std::ostringstream log;
    Log::LockLogger logger(log, false);
    for (const AddressCase& c : cases) {
        BrenwickConfig config;
        config.multicast_config_.templates_path_ = kTemplates;
        config.tcp_recovery_config_.address_ = c.address;
        config.tcp_recovery_config_.isMsgDecode_ = true;
        CaptureStream out(std::cout);
        if (c.accepted) {
            // A temporary client is built and destroyed at once.
            EXPECT_NO_THROW(RecoveryClient(config, logger)) << c.address;
        } else {
            EXPECT_THROW(
                {
                    try {
                        RecoveryClient client(config, logger);
                    } catch (const std::runtime_error& e) {
                        // The exact message is checked, then rethrown so EXPECT_THROW sees its
                        // type.
                        EXPECT_STREQ(e.what(), "Bad IP address, port!");
                        throw;
                    }
                },
                std::runtime_error)
                << c.address;
        }
        // Even when the constructor throws, the array on standard output is both opened and
        // closed.
        EXPECT_EQ(out.str(), "[]") << "the layout opens before the address is read";
    }
}

} // namespace
