// The tcp_recovery mode of the built program against the replay-service double.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/json_check.h"
#include "support/replay_service.h"
#include "support/run_program.h"
#include "support/sample_registry.h"
#include "support/silent_resolver.h"
#include "support/temp_dir.h"

namespace {

using namespace testfast;
using Step = ReplayService::Step;
// Short name for ReplayService::Conversation, which builds the scripts below. Scripts built with
// it start the program's output with LogonReply(), as RawRepliesAloneOnStandardOutput shows,
// although those scripts send no Logon themselves. RefusedLogon lists its steps without it so it
// can answer the Logon itself.
constexpr auto Conversation = ReplayService::Conversation;

const std::string kTemplates = sample::TemplatesPath();
// The password reaches the program only through a file named by --logon_password_file. It must
// appear in the Logon frame sent to the double, and nowhere in standard output, standard error or
// the log.
const std::string kPassword = "Xy7-very-secret";

class TcpRecoveryRun : public ::testing::Test
{
protected:
    // Builds the command for one run against the double: range 1 to 3, user trader, the password
    // file and the log file. The extra options go last: with -m the replies come out decoded as
    // JSON, without it as raw bytes.
    std::vector<std::string> Args(const ReplayService& service, std::vector<std::string> extra)
    {
        std::vector<std::string> args { "tcp_recovery", "-a", service.address(), "--begin", "1", "--end", "3",
            "--templates", kTemplates, "--logon_user", "trader", "--logon_password_file", password_, "--log_file",
            log_ };
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Checks the three places a user sees: standard output, standard error and the log file
    // written through --log_file.
    void ExpectNoPassword(const ProgramResult& r)
    {
        for (const std::string& seen : { r.out, r.err, readFile(log_) }) {
            EXPECT_EQ(seen.find(kPassword), std::string::npos);
        }
    }

    // dir_ must be declared before password_ and log_: their initialisers call dir_.write and
    // dir_.file, and members are built in declaration order.
    TempDir dir_;
    std::string password_ = dir_.write("pass", kPassword + "\n");
    std::string log_ = dir_.file("run.log");
};

TEST_F(TcpRecoveryRun, DecodedConversationOnStandardOutput)
{
    // Replies 1 and 2 arrive in one send, so the program has to find both frames in a single read.
    // After the Logout reply the double waits for the program's own Logout, type 5.
    ReplayService service(Conversation({ ReplayService::Send(IncrementalReply(1) + IncrementalReply(2)),
        ReplayService::Send(IncrementalReply(3)), ReplayService::Send(LogoutReply(4)), ReplayService::Expect('5') }));
    const ProgramResult r = runBrenwick(Args(service, { "-m" }), dir_.path().string());
    service.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(service.problems(), std::vector<std::string> {});
    // Exactly three frames: the Logon with user and password, the request whose range 1 and 3
    // comes from --begin and --end, and the Logout.
    EXPECT_EQ(service.frames(),
        (std::vector<std::string> { Soh("8=FIXT.1.1|9=36|35=A|553=trader|554=Xy7-very-secret|10=029|"),
            Soh("8=FIXT.1.1|9=29|35=V|262=reqId|1182=1|1183=3|10=147|"), Soh("8=FIXT.1.1|9=5|35=5|10=246|") }));
    const std::string parsed = ParseJson(r.out);
    // rfind with position 0 is a starts-with test. The echoed Logon request keeps the Username and
    // leaves out the password field.
    EXPECT_EQ(parsed.rfind(R"([{"request":{"BeginString":"FIXT.1.1","MessageType":"A","Username":"trader"}},)", 0), 0u)
        << r.out;
    for (int n = 1; n <= 3; ++n) {
        EXPECT_NE(parsed.find(R"({"MessageType":"X","ApplVerID":"9","MsgSeqNum":)" + std::to_string(n) + ","),
            std::string::npos)
            << n;
    }
    // The array ends with the program's Logout request and a closing bracket, so the output is
    // complete JSON.
    EXPECT_NE(parsed.find(R"({"request":{"BeginString":"FIXT.1.1","BodyLength":5,"MessageType":"5","CheckSum":246}}])"),
        std::string::npos);
    ExpectNoPassword(r);
}

TEST_F(TcpRecoveryRun, RawRepliesAloneOnStandardOutput)
{
    ReplayService service(Conversation(
        { ReplayService::Send(IncrementalReply(1)), ReplayService::Send(LogoutReply(2)), ReplayService::Close() }));
    const ProgramResult r = runBrenwick(Args(service, {}), dir_.path().string());
    service.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, LogonReply() + IncrementalReply(1) + LogoutReply(2));
    // Without -m the program sends only the Logon and the request, then reads until the double
    // closes the connection.
    EXPECT_EQ(service.frames().size(), 2u) << "no Logout in raw mode";
    ExpectNoPassword(r);
}

// One failing script: the name of its case, the steps the double plays, and the error line the
// program must end with.
struct FailedRun
{
    const char* name;
    std::vector<Step> script;
    const char* lastError;
    friend void PrintTo(const FailedRun& c, std::ostream* os) { *os << c.name; }
};

class TcpRecoveryFailure : public TcpRecoveryRun, public ::testing::WithParamInterface<FailedRun>
{};

TEST_P(TcpRecoveryFailure, EndsWithTheErrorAndStatusOne)
{
    ReplayService service(GetParam().script);
    // --format json is added so that the output can still be parsed after the failure.
    const ProgramResult r = runBrenwick(Args(service, { "-m", "--format", "json" }), dir_.path().string());
    service.Finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(GetParam().lastError) + "\n");
    // The same error line must also reach the log file.
    EXPECT_NE(readFile(log_).find(GetParam().lastError), std::string::npos);
    // what came before the failure is kept, in a complete array
    const std::string parsed = ParseJson(r.out);
    EXPECT_EQ(parsed.rfind(R"([{"request":{"BeginString":"FIXT.1.1","MessageType":"A")", 0), 0u) << r.out;
    ExpectNoPassword(r);
}

// RefusedLogon answers the Logon with a Logout. HugeFrameLength stalls after its length, so the
// program must fail from the length alone instead of waiting for the body. CloseInsideAFrame sends
// seven bytes of a reply and then closes.
INSTANTIATE_TEST_SUITE_P(Scripts, TcpRecoveryFailure,
    ::testing::Values(
        FailedRun { "RefusedLogon", { ReplayService::Expect('A'), ReplayService::Send(LogoutReply(1, "refused")) },
            "std::exception: Logon refused: the first answer of the recovery service is not a Logon" },
        FailedRun { "HugeFrameLength",
            Conversation({ ReplayService::Send("\xff\xff\xff\x7f"), ReplayService::Stall() }),
            "std::exception: read: the frame length 2147483647 is above the limit of 65536 bytes" },
        FailedRun { "CloseInsideAFrame",
            Conversation({ ReplayService::Send(IncrementalReply(1).substr(0, 7)), ReplayService::Close() }),
            "boost::system::system_error: read: End of file" }),
    [](const ::testing::TestParamInfo<FailedRun>& info) { return std::string(info.param.name); });

TEST_F(TcpRecoveryRun, TerminationSignalEndsAStalledRequestAtOnce)
{
    ReplayService service(Conversation({ ReplayService::Send(IncrementalReply(1)), ReplayService::Stall() }));
    RunningBrenwick program(Args(service, { "-m" }), dir_.path().string());
    // The signal is sent only once the double has reached the stalled step, so the program is
    // blocked on a read.
    ASSERT_TRUE(service.WaitForStep(0, 4));
    program.signal(SIGTERM);
    const ProgramResult r = program.wait(20);
    service.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    // Standard output carries the replies alone: the stop line goes to standard error.
    EXPECT_EQ(r.err, "Try to stop...\n");
    EXPECT_EQ(ParseJson(r.out).rfind("[{", 0), 0u) << r.out;
    // No problem on the double's side means the program closed the connection itself after the
    // stop.
    EXPECT_EQ(service.problems(), std::vector<std::string> {}) << "the program closed the connection";
}

// A resolver that never answers holds the run no longer than the time-out or a stop.
class UnansweredNameRun : public TcpRecoveryRun
{
protected:
    // No --begin, --end or --log_file here: the run never gets past resolving
    // SilentResolver::HOST.
    std::vector<std::string> Args()
    {
        return { "tcp_recovery", "-a", std::string(SilentResolver::HOST) + ":9000", "-m", "--templates", kTemplates,
            "--logon_user", "trader", "--logon_password_file", password_ };
    }

    SilentResolver resolver_;
};

TEST_F(UnansweredNameRun, TerminationSignalEndsTheWaitAtOnce)
{
    RunningBrenwick program(Args(), dir_.path().string());
    ASSERT_TRUE(resolver_.waitForQuery());
    program.signal(SIGTERM);
    // The resolver would hold it for minutes; the time-out would end it after 30 seconds.
    const ProgramResult r = program.wait(20);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Try to stop...\n");
    // Even with no reply at all, standard output holds an empty JSON array.
    EXPECT_EQ(r.out, "[]");
}

TEST_F(UnansweredNameRun, TimeOutEndsTheRunWithItsReason)
{
    // The limit of 50 is above the program's own 30-second time-out, so the run ends on the
    // program's time-out.
    const ProgramResult r = runBrenwick(Args(), dir_.path().string(), 50);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "boost::system::system_error: resolve: Connection timed out\n");
    EXPECT_EQ(r.out, "[]");
    // At least one query shows that the time-out came while the name was being resolved.
    EXPECT_GT(resolver_.queries(), 0);
}

TEST_F(TcpRecoveryRun, RefusedCommandLineMakesNoConnection)
{
    ReplayService service({ ReplayService::Expect('A') });
    // "1;2" is not a decimal number, so the command line is refused before any connection is made.
    const ProgramResult r = runBrenwick(
        { "tcp_recovery", "-a", service.address(), "--begin", "1;2", "--templates", kTemplates }, dir_.path().string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: The value of --begin must be a decimal number.\n");
    EXPECT_FALSE(service.Connected());
    // Connected and connectionsServed both stay at zero: the double never saw a client.
    EXPECT_EQ(service.connectionsServed(), 0u);
}

} // namespace
