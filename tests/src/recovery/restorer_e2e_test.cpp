// A restorer with the real recovery client against the replay-service double, built the way
// the orchestrator builds one per feed group.
#include "src/recovery/restorer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>

#include "src/recovery/message_decoder.h"
#include "support/capture_stream.h"
#include "support/json_check.h"
#include "support/replay_service.h"
#include "support/sample_registry.h"
#include "support/silent_resolver.h"
#include "support/temp_dir.h"

namespace {

using namespace testfast;

const std::string kTemplates = sample::TemplatesPath();

class GroupRecovery : public ::testing::Test
{
protected:
    std::unique_ptr<recovery::Restorer<RecoveryClient>> Make(const ReplayService& service)
    {
        // Connects to the replay service on the loopback address.
        return Make("127.0.0.1", service.port());
    }

    std::unique_ptr<recovery::Restorer<RecoveryClient>> Make(const std::string& host, uint16_t port)
    {
        RecoveryClient::Config settings { kTemplates, host, port, "json", "trader", "s3cret" };
        // The recovery file is truncated so each test starts from an empty one.
        std::ofstream file(recoveryFile_, std::ios::out | std::ios::trunc);
        // Timestamps are on, so every record begins with ts; the 20 s time-out leaves the ending
        // of a stalled request to the stop token.
        RecoveryClient client(settings, std::move(file), true, logger_);
        client.WatchOutput(recoveryFile_);
        client.SetTimeout(std::chrono::seconds(20));
        // The client is moved into the restorer, which owns it from here on and writes its lines
        // to lines_.
        auto restorer = std::make_unique<recovery::Restorer<RecoveryClient>>(
            recovery::RestorerConfig { 3, 3, 0, 1, true }, std::move(client), lines_);
        auto check = std::make_shared<Actions::RecoveryActionConfig>();
        // The check compares the recovery file with the incremental dump named here.
        check->tcp_recovery_file = recoveryFile_;
        check->incremental_files = { incrementalFile_ };
        restorer->SetActionManager(manager_);
        restorer->SetupAction(check);
        restorer->SetStopToken(stop_);
        return restorer;
    }

    // The live decoded output of the numbers given, in the decode-mode JSON layout.
    void LiveOutput(const std::string& frames)
    {
        // Writes the frames' decoded JSON as the incremental dump, so a frame left out here looks
        // lost on the live feed.
        std::ofstream(incrementalFile_) << Decode(frames.data(), frames.size(), sample::Registry(), "json", logger_);
    }

    TempDir dir_;
    std::string recoveryFile_ = dir_.file("Historical Replay.txt");
    std::string incrementalFile_ = dir_.file("Incremental A.txt");
    std::ostringstream log_;
    Log::LockLogger logger_ { log_, false };
    std::ostringstream lines_; // read once the restorer is gone
    std::shared_ptr<Actions::ActionManager> manager_ = std::make_shared<Actions::ActionManager>();
    std::stop_source stop_;
};

TEST_F(GroupRecovery, RequestsRecordsAndChecksTheRange)
{
    LiveOutput(IncrementalReply(1) + IncrementalReply(3)); // message 2 was lost live
    ReplayService service({ ReplayService::Expect('A'), ReplayService::Send(LogonReply()), ReplayService::Expect('V'),
        ReplayService::Send(IncrementalReply(1) + IncrementalReply(2) + IncrementalReply(3) + LogoutReply(9)),
        ReplayService::Expect('5') });
    CaptureStream err(std::cerr);
    {
        auto restorer = Make(service);
        auto done = restorer->completer();
        for (uint32_t n = 1; n <= 3; ++n) {
            // Sequence numbers 1 to 3 are fed in order; the recovery file below shows that a
            // request for the range 1 to 3 follows.
            restorer->SetSeqNum(n);
        }
        ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "repeat 1 reached";
        manager_->Stop(); // the check submitted before completion has run
    }
    service.Finish();
    EXPECT_EQ(service.problems(), std::vector<std::string> {});
    const std::string parsed = ParseJson(readFile(recoveryFile_));
    EXPECT_EQ(parsed.rfind(R"([{"request":{"ts":)", 0), 0u) << readFile(recoveryFile_);
    EXPECT_NE(parsed.find(R"("MDReqId":"reqId","ApplBegSeqNum":1,"ApplEndSeqNum":3,)"), std::string::npos);
    // The check reports recovered message 2, which the dump lacks, on standard error.
    EXPECT_EQ(err.str().rfind("ERROR: Recovery message not found in Incremental dump file! Line: 5, Recovery msg: "
                              R"({"MessageType": "X", "ApplVerID": "9", "MsgSeqNum": 2,)",
                  0),
        0u)
        << err.str();
    // the check runs on the pool, beside the worker's last line
    const std::string lines = lines_.str();
    EXPECT_TRUE(lines == "TCP Recovery cheched in range: 1 - 3\nRestorer stopped\n"
        || lines == "Restorer stopped\nTCP Recovery cheched in range: 1 - 3\n")
        << lines;
}

TEST_F(GroupRecovery, RefusedLogonEndsTheGroupsRecoveryUnchecked)
{
    ReplayService service({ ReplayService::Expect('A'), ReplayService::Send(LogoutReply(1, "refused")) });
    {
        auto restorer = Make(service);
        auto done = restorer->completer();
        for (uint32_t n = 1; n <= 9; ++n) {
            restorer->SetSeqNum(n);
        }
        ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        manager_->Stop();
    }
    service.Finish();
    // A refused Logon ends the group's work with one error line and no check line.
    EXPECT_EQ(lines_.str(),
        "ERROR: Restorer worker: Logon refused: the first answer of the recovery service is not a Logon\n");
    // The service saw a single connection: the client made no second attempt.
    EXPECT_EQ(service.connectionsServed(), 1u);
}

TEST_F(GroupRecovery, StopEndsARequestBlockedOnASilentService)
{
    ReplayService service({ ReplayService::Expect('A'), ReplayService::Stall() });
    {
        auto restorer = Make(service);
        auto done = restorer->completer();
        for (uint32_t n = 1; n <= 3; ++n) {
            restorer->SetSeqNum(n);
        }
        // The stop comes once the service has reached its stall, so the request is blocked on
        // reading.
        ASSERT_TRUE(service.WaitForStep(0, 1));
        stop_.request_stop();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }
    manager_->Stop();
    service.Finish();
    EXPECT_EQ(lines_.str(), "Restorer stopped\n") << "neither an error nor a check";
}

TEST_F(GroupRecovery, StopEndsARequestWaitingForAnUnansweredName)
{
    // Declared before the restorer so it outlives it.
    SilentResolver resolver;
    {
        auto restorer = Make(SilentResolver::HOST, 9000);
        auto done = restorer->completer();
        for (uint32_t n = 1; n <= 3; ++n) {
            restorer->SetSeqNum(n);
        }
        ASSERT_TRUE(resolver.waitForQuery());
        stop_.request_stop();
        if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // The worker waits for the resolver, and so would the restorer's destruction.
            std::fprintf(stderr, "the restorer still waits for the resolver\n");
            std::_Exit(1);
        }
    }
    manager_->Stop();
    EXPECT_EQ(lines_.str(), "Restorer stopped\n") << "neither an error nor a check";
    // Destroying the restorer closed the array, and no record was written since the Logon was
    // never sent.
    EXPECT_EQ(ParseJson(readFile(recoveryFile_)), "[]");
}

} // namespace
