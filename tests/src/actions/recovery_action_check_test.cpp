/*
 * Runs RecoveryAction over files on disk: Init takes a config naming the TCP recovery dump and the
 * incremental dumps, SetRange bounds the MsgSeqNum values, and Run compares the two. Records in
 * the recovery file's JSON layout whose MsgSeqNum lies in the range are looked for as message
 * objects in the incremental files. Each miss is an ERROR line on std::cerr. The logger gets one
 * Info line with the range. The tests capture both streams and compare them with fixed text.
 * Further tests cover live output that is still being written, how queued checks take turns
 * through the shared progress object, and how SetRange turns its arguments into the range it
 * keeps.
 */
#include "src/actions/recovery_action_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/capture_stream.h"
#include "support/temp_dir.h"

namespace {

using testfast::CaptureStream;
using testfast::TempDir;

// Lines as the decode-mode JSON layout writes them: side-channel object, message object.
const std::string kLive
    = R"([{"ts": 100, "ts_diff": 3, "TemplateID": 1}, {"MessageType": "X", "MsgSeqNum": 1, "Px": 1.5},
{"ts": 101, "ts_diff": 4, "TemplateID": 1}, {"MessageType": "X", "MsgSeqNum": 2, "Px": 2.5, "G": {"MsgSeqNum": 7}},
{"ts": 102, "ts_diff": 5, "TemplateID": 1}, {"MessageType": "X", "MsgSeqNum": 3, "Px": 3.5}])";

// Lines as the JSON recovery layout writes them; the Logon answer carries a MsgSeqNum of its
// own session, and the last reply holds two messages over two lines.
const std::string kRecovered = R"([{"request": {"BeginString": "FIXT.1.1", "MessageType": "A", "Username": "u"}},
{"response": {"ts": 9, "msg": [{"TemplateID": 5}, {"MessageType": "A", "MsgSeqNum": 1}]}},
{"request": {"BeginString": "FIXT.1.1", "BodyLength": 29, "MessageType": "V", "ApplBegSeqNum": 1, "ApplEndSeqNum": 3}},
{"response": {"ts": 10, "msg": [{"TemplateID": 1}, {"MessageType": "X", "MsgSeqNum": 1, "Px": 1.5}]}},
{"response": {"ts": 11, "msg": [{"TemplateID": 1}, {"MessageType": "X", "MsgSeqNum": 2, "Px": 2.5, "G": {"MsgSeqNum": 7}},
{"TemplateID": 1}, {"MessageType": "X", "MsgSeqNum": 3, "Px": 3.5}]}},
{"response": {"ts": 12, "msg": [{"TemplateID": 6}, {"MessageType": "5", "MsgSeqNum": 2}]}},
{"request": {"BeginString": "FIXT.1.1", "BodyLength": 5, "MessageType": "5", "CheckSum": 246}}])";

// Replaces only the first occurrence and returns the text unchanged when `from` is absent. The
// cases depend on this: in kLive, `"MsgSeqNum": 1,` is found first in the first message object,
// not in a later one.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct CheckCase
{
    const char* name;
    std::string recovered;
    std::string live;
    int64_t begin;
    int64_t end;
    std::string errors; // Error lines, "{R}" and "{L}" stand for the two paths
    friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

class RecoveryCheck : public testing::TestWithParam<CheckCase>
{};

TEST_P(RecoveryCheck, ReportsWhatTheIncrementalOutputMisses)
{
    const CheckCase& c = GetParam();
    TempDir dir;
    Actions::RecoveryActionConfig config;
    config.tcp_recovery_file = c.recovered == "<none>" ? dir.file("missing.txt")
                                                       : dir.write("recovery.txt", c.recovered);
    // Every case also has a second, empty incremental file, so a search that covers all the files
    // must still pass over it.
    config.incremental_files = { c.live == "<none>" ? dir.file("absent.txt") : dir.write("incremental.txt", c.live),
        dir.write("second.txt", "") };
    std::ostringstream info;
    Log::LockLogger logger(info, false);
    CaptureStream err(std::cerr);
    {
        Actions::RecoveryAction action(logger);
        action.Init(config);
        action.SetRange(c.begin, c.end);
        action.Run();
    }
    // "{R}" and "{L}" each appear at most once in an expected text, so the first-occurrence
    // Replace fills in both paths.
    std::string expected = Replace(
        Replace(c.errors, "{R}", config.tcp_recovery_file), "{L}", config.incremental_files[0]);
    EXPECT_EQ(err.str(), expected);
    EXPECT_EQ(
        info.str(), "TCP Recovery cheched in range: " + std::to_string(c.begin) + " - " + std::to_string(c.end) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Files, RecoveryCheck,
    testing::Values(CheckCase { "EveryMessageReceived", kRecovered, kLive, 1, 3, "" },
        CheckCase { "SideChannelValuesAreNotCompared", kRecovered,
            Replace(kLive, R"("ts": 100, "ts_diff": 3, "TemplateID": 1)", R"("ts": 7, "ip_src": "10.0.0.1")"), 1, 3,
            "" },
        CheckCase { "NumberOneIsNotTwelve", kRecovered, Replace(kLive, R"("MsgSeqNum": 1,)", R"("MsgSeqNum": 12,)"), 1,
            3,
            "ERROR: Recovery message not found in Incremental dump file! Line: 4, Recovery msg: "
            R"({"MessageType": "X", "MsgSeqNum": 1, "Px": 1.5})"
            "\n" },
        CheckCase { "DifferentContentIsMissing", kRecovered, Replace(kLive, R"("Px": 3.5)", R"("Px": 3.25)"), 1, 3,
            "ERROR: Recovery message not found in Incremental dump file! Line: 6, Recovery msg: "
            R"({"MessageType": "X", "MsgSeqNum": 3, "Px": 3.5})"
            "\n" },
        CheckCase {
            "RecordsBeforeTheRangeSkipped", kRecovered, Replace(kLive, R"("Px": 1.5)", R"("Px": 0)"), 2, 3, "" },
        CheckCase { "SessionMessagesAreNoRecords", Replace(kRecovered, R"("MsgSeqNum": 1, "Px": 1.5)", R"("Px": 1.5)"),
            kLive, 1, 3, "ERROR: There is no message with MsgSeqNum = 1 in recovery dump.\n" },
        CheckCase { "FirstMissingRecordEndsTheSearch", Replace(kRecovered, R"("MsgSeqNum": 2,)", R"("MsgSeqNum": 22,)"),
            "", 1, 3,
            "ERROR: Recovery message not found in Incremental dump file! Line: 4, Recovery msg: "
            R"({"MessageType": "X", "MsgSeqNum": 1, "Px": 1.5})"
            "\n" },
        CheckCase { "RangeEndStopsTheSearch", kRecovered, "", 2, 2,
            "ERROR: Recovery message not found in Incremental dump file! Line: 5, Recovery msg: "
            R"({"MessageType": "X", "MsgSeqNum": 2, "Px": 2.5, "G": {"MsgSeqNum": 7}})"
            "\n" },
        CheckCase { "NoRecoveryFile", "<none>", kLive, 5, 6,
            "Can't open log file: {R}\nERROR: There is no message with MsgSeqNum = 5 in recovery dump.\n" },
        CheckCase { "NoIncrementalFile", kRecovered, "<none>", 3, 3,
            "Can't open log file: {L}\n"
            "ERROR: Recovery message not found in Incremental dump file! Line: 6, Recovery msg: "
            R"({"MessageType": "X", "MsgSeqNum": 3, "Px": 3.5})"
            "\n" },
        // The live file is read while it is written: its newest record has no line end yet,
        // and a block written out may end inside a record.
        CheckCase { "NewestRecordWithoutLineEndIsRead", kRecovered, kLive.substr(0, kLive.size() - 1), 1, 3, "" },
        CheckCase { "RecordCutShortHoldsNoMessage",
            R"([{"response": {"ts": 9, "msg": [{"TemplateID": 1}, {"MsgSeqNum": 7}]}}])",
            R"([{"ts": 1}, {"MessageType": "X", "MsgSeqNum": 2, "G": {"MsgSeqNum": 7}, "Px": 2.)", 7, 7,
            "ERROR: Recovery message not found in Incremental dump file! Line: 1, Recovery msg: "
            R"({"MsgSeqNum": 7})"
            "\n" },
        CheckCase { "TextLayoutHoldsNoRecords", "TemplateID=1 MessageType[35]=X MsgSeqNum[34]=1\n", kLive, 1, 1,
            "ERROR: There is no message with MsgSeqNum = 1 in recovery dump.\n" }),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(RecoveryCheck, LiveOutputHeldBackIsAwaitedBeforeTheSearch)
{
    TempDir dir;
    Actions::RecoveryActionConfig config;
    config.tcp_recovery_file = dir.write("recovery.txt", kRecovered);
    // Cuts kLive just before its last record, the one with ts 102, so message 3 is missing from
    // the file at first.
    const size_t lastRecord = kLive.rfind(",\n");
    config.incremental_files = { dir.write("incremental.txt", kLive.substr(0, lastRecord)) };
    // The output writes out what it held back only when asked.
    config.await_incremental = [&] { dir.write("incremental.txt", kLive); };
    std::ostringstream info;
    Log::LockLogger logger(info, false);
    CaptureStream err(std::cerr);
    {
        Actions::RecoveryAction action(logger);
        action.Init(config);
        action.SetRange(1, 3);
        action.Run();
    }
    EXPECT_EQ(err.str(), "");
}

// The restorer queues the next check of its group right after its request: it must not wait
// there until the check that has the group's turn ends.
TEST(RecoveryCheck, QueuingACheckDoesNotWaitForTheCheckThatHasItsTurn)
{
    TempDir dir;
    Actions::RecoveryActionConfig config;
    config.tcp_recovery_file = dir.write("recovery.txt", kRecovered);
    config.incremental_files = { dir.write("incremental.txt", kLive) };
    // The progress object is shared between checks. Queued is how the next check of the group
    // announces itself while this one runs.
    config.progress = std::make_shared<Actions::RecoveryCheckProgress>();
    std::ostringstream info;
    Log::LockLogger logger(info, false);
    CaptureStream err(std::cerr);

    std::promise<void> turnTaken;
    std::promise<void> queuedDone;
    std::future<void> queued = queuedDone.get_future();
    bool queuedDuringTurn = false;
    std::thread check([&] {
        Actions::RecoveryAction action(logger);
        action.Init(config);
        action.SetRange(1, 3);
        // This callback runs while the check has the group's turn. It returns false, so the turn
        // is not late and the check goes on. If Queued blocked until the turn ended, the wait here
        // would run out and queuedDuringTurn would stay false.
        action.SetLateTurn([&] {
            turnTaken.set_value();
            // Bounded only so that the fault fails the test instead of hanging it.
            queuedDuringTurn = queued.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
            return false;
        });
        action.Run();
    });
    turnTaken.get_future().wait();
    // Called from the main thread while the check is inside its turn. The returned handle is kept
    // until the end of the test.
    std::shared_ptr<void> next = config.progress->Queued(4);
    queuedDone.set_value();
    check.join();
    EXPECT_TRUE(queuedDuringTurn);
    EXPECT_EQ(err.str(), "");
}

TEST(RecoveryCheck, WithoutIncrementalFilesThereIsNothingToCompare)
{
    std::ostringstream info;
    Log::LockLogger logger(info, false);
    CaptureStream err(std::cerr);
    {
        Actions::RecoveryAction action(logger);
        Actions::RecoveryActionConfig config;
        // The config names no incremental files. The missing recovery file is reported first, then
        // the absence of any incremental file, and the Info line is still written.
        config.tcp_recovery_file = "/nonexistent/recovery.txt";
        action.Init(config);
        action.SetRange(1, 2);
        action.Run();
    }
    EXPECT_EQ(err.str(), "Can't open log file: /nonexistent/recovery.txt\nThere is no incremental dump files.\n");
    EXPECT_EQ(info.str(), "TCP Recovery cheched in range: 1 - 2\n");
}

TEST(RecoveryCheckRange, EndZeroMeansAThousandAndEndBelowBeginIsRefused)
{
    const struct
    {
        int64_t begin, end;
        bool refused;
        const char* line;
    } cases[] = { { 5, 0, false, "5 - 1005" }, { 0, 0, false, "0 - 1000" }, { 10, 10, false, "10 - 10" },
        { 10, 5, true, "0 - 0" }, { -3, -4, true, "0 - 0" } };
    for (const auto& c : cases) {
        std::ostringstream info;
        Log::LockLogger logger(info, false);
        {
            Actions::RecoveryAction action(logger);
            if (c.refused) {
                EXPECT_THROW(
                    {
                        try {
                            action.SetRange(c.begin, c.end);
                        } catch (const std::invalid_argument& e) {
                            // The test checks the exception's text and then rethrows it, so that
                            // EXPECT_THROW also sees its type.
                            EXPECT_STREQ(e.what(), "Invalid recovery action range.");
                            throw;
                        }
                    },
                    std::invalid_argument);
            } else {
                action.SetRange(c.begin, c.end);
            }
        }
        EXPECT_EQ(info.str(), std::string("TCP Recovery cheched in range: ") + c.line + "\n");
    }
}

} // namespace
