// Checks of one feed group in a row while its recovery file and incremental output grow:
// every check gives the verdicts of a check that reads both files from their first byte.
#include "src/actions/recovery_action_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/recovery_check_errors.h"
#include "support/temp_dir.h"

namespace {

using testfast::RecoveryCheckErrors;
using testfast::TempDir;

std::string Message(int64_t seq, const std::string& px)
{
    return R"({"MessageType": "X", "MsgSeqNum": )" + std::to_string(seq) + R"(, "Px": )" + px + "}";
}

// A line of the decode-mode JSON output.
std::string Live(int64_t seq, const std::string& px = "1")
{
    return R"({"ts": )" + std::to_string(100 + seq) + R"(, "TemplateID": 1}, )" + Message(seq, px);
}

// A reply record of the JSON recovery layout.
std::string Reply(int64_t seq, const std::string& px = "1")
{
    return R"({"response": {"ts": 9, "msg": [{"TemplateID": 1}, )" + Message(seq, px) + "]}}";
}

std::string Request(int begin, int end)
{
    return R"({"request": {"BeginString": "FIXT.1.1", "MessageType": "V", "ApplBegSeqNum": )" + std::to_string(begin)
        + R"(, "ApplEndSeqNum": )" + std::to_string(end) + "}}";
}

// Records as both layouts write them: "[" before the first, ",\n" between two.
std::string Records(bool first, const std::vector<std::string>& records)
{
    std::string out = first ? "[" : "";
    for (const std::string& record : records) {
        if (&record != &records.front() || !first) {
            out += ",\n";
        }
        out += record;
    }
    return out;
}

std::vector<std::string> LiveRun(int from, int to)
{
    std::vector<std::string> lines;
    for (int seq = from; seq <= to; ++seq) {
        lines.push_back(Live(seq));
    }
    return lines;
}

std::vector<std::string> Conversation(int begin, int end, std::vector<std::string> replies = {})
{
    if (replies.empty()) {
        for (int seq = begin; seq <= end; ++seq) {
            replies.push_back(Reply(seq));
        }
    }
    replies.insert(replies.begin(), Request(begin, end));
    return replies;
}

std::string NotFound(int line, int64_t seq, const std::string& px = "1")
{
    return "ERROR: Recovery message not found in Incremental dump file! Line: " + std::to_string(line)
        + ", Recovery msg: " + Message(seq, px) + "\n";
}

std::string NoMessage(int seq)
{
    return "ERROR: There is no message with MsgSeqNum = " + std::to_string(seq) + " in recovery dump.\n";
}

// What is appended to the two files before one check, the check's range, its Error lines,
// and the begins of checks queued with it that run at later steps.
struct Step
{
    std::string recovered;
    std::string live;
    int64_t begin;
    int64_t end;
    std::string errors;
    std::vector<int64_t> queued = {};
};

struct RowCase
{
    const char* name;
    std::vector<Step> steps;
    friend void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }
};

void Append(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

class RecoveryChecksInARow : public testing::TestWithParam<RowCase>
{
protected:
    void RunChecks(const Actions::RecoveryActionConfig& config)
    {
        std::multimap<int64_t, std::shared_ptr<void>> waiting;
        for (size_t i = 0; i < GetParam().steps.size(); ++i) {
            const Step& step = GetParam().steps[i];
            for (const int64_t begin : step.queued) {
                waiting.emplace(begin, config.progress ? config.progress->Queued(begin) : nullptr);
            }
            Append(config.tcp_recovery_file, step.recovered);
            Append(config.incremental_files.front(), step.live);
            EXPECT_EQ(RecoveryCheckErrors(config, step.begin, step.end), step.errors) << "check " << i + 1;
            if (const auto turn = waiting.find(step.begin); turn != waiting.end()) {
                waiting.erase(turn);
            }
        }
    }

    TempDir dir_;
};

// Each check on its own, reading both files whole.
TEST_P(RecoveryChecksInARow, EachCheckReadsTheWholeFiles)
{
    Actions::RecoveryActionConfig config;
    config.tcp_recovery_file = dir_.write("recovery.txt", "");
    config.incremental_files = { dir_.write("incremental.txt", "") };
    RunChecks(config);
}

// The group's checks one after the other, each reading what was written since the one before.
TEST_P(RecoveryChecksInARow, EachCheckReadsWhatWasWrittenSinceTheOneBefore)
{
    Actions::RecoveryActionConfig config;
    config.tcp_recovery_file = dir_.write("recovery.txt", "");
    config.incremental_files = { dir_.write("incremental.txt", "") };
    config.progress = std::make_shared<Actions::RecoveryCheckProgress>();
    RunChecks(config);
}

INSTANTIATE_TEST_SUITE_P(Files, RecoveryChecksInARow,
    testing::Values(RowCase { "EveryMessageFound",
                        { { Records(true, Conversation(1, 3)), Records(true, LiveRun(1, 4)), 1, 3, "" },
                            { Records(false, Conversation(4, 6)), Records(false, LiveRun(5, 7)), 4, 6, "" },
                            { Records(false, Conversation(7, 9)), Records(false, LiveRun(8, 10)), 7, 9, "" } } },
        RowCase { "MismatchedMessage",
            { { Records(true, Conversation(1, 3)), Records(true, { Live(1), Live(2, "2.5"), Live(3) }), 1, 3,
                  NotFound(3, 2) },
                { Records(false, Conversation(4, 6, { Reply(4), Reply(5, "7"), Reply(6) })),
                    Records(false, LiveRun(4, 6)), 4, 6, NotFound(7, 5, "7") } } },
        RowCase { "MissingMessages",
            { { Records(true, Conversation(1, 3)), Records(true, { Live(1), Live(3) }), 1, 3, NotFound(3, 2) },
                { Records(false, Conversation(4, 6)), Records(false, { Live(5) }), 4, 6,
                    NotFound(6, 4) + NotFound(8, 6) } } },
        // Delivered out of order, or after the check of its range: then it misses that check
        // and is found by a later one over it.
        RowCase { "DeliveredLateOrOutOfOrder",
            { { Records(true, Conversation(1, 3)), Records(true, { Live(3), Live(1), Live(4) }), 1, 3, NotFound(3, 2) },
                { Records(false, Conversation(4, 6)), Records(false, { Live(6), Live(2), Live(5) }), 4, 6, "" },
                { Records(false, Conversation(2, 7)), Records(false, { Live(7) }), 2, 7, "" } } },
        // Numbers that stand twice in a file: the first record of each number after the one
        // before it is the replayed message, also across requests that overlap.
        RowCase { "DuplicatedNumbers",
            { { Records(true, Conversation(1, 4, { Reply(1), Reply(2), Reply(3), Reply(4, "9") })),
                  Records(true, { Live(1), Live(2), Live(2), Live(3), Live(4) }), 1, 4, NotFound(5, 4, "9") },
                { Records(false, Conversation(3, 6)), Records(false, { Live(5), Live(6), Live(5, "8") }), 3, 6,
                    NotFound(5, 4, "9") },
                { Records(false, Conversation(5, 7, { Reply(5, "8"), Reply(6), Reply(7), Reply(7, "3") })),
                    Records(false, { Live(7, "3") }), 5, 7, NotFound(14, 7) } } },
        // The live output is read while it is written: its newest line may have no line end
        // yet, or end inside a record; the next check sees it whole.
        RowCase { "RecordCutShortAtTheEndOfTheLiveFile",
            { { Records(true, Conversation(1, 3)), "[" + Live(1) + ",\n" + Live(2) + ",\n" + Live(3).substr(0, 40), 1,
                  3, NotFound(4, 3) },
                { Records(false, Conversation(4, 5)), Live(3).substr(40) + ",\n" + Live(4) + ",\n" + Live(5), 3, 5,
                    "" },
                { Records(false, Conversation(6, 6)), ",\n" + Live(6).substr(0, Live(6).size() - 1), 6, 6,
                    NotFound(9, 6) },
                { "", "}", 6, 6, "" } } },
        RowCase { "RecordCutShortAtTheEndOfTheRecoveryFile",
            { { Records(true, Conversation(1, 3)).substr(0, Records(true, Conversation(1, 3)).size() - 10),
                  Records(true, LiveRun(1, 3)), 1, 3, "" },
                { Records(true, Conversation(1, 3)).substr(Records(true, Conversation(1, 3)).size() - 10),
                    Records(false, LiveRun(4, 4)), 3, 3, "" } } },
        RowCase { "RangeTheServiceDidNotReplay",
            { { Records(true, Conversation(1, 3, { Reply(1), Reply(2) })), Records(true, LiveRun(1, 5)), 1, 3, "" },
                { Records(false, { Request(4, 6) }), Records(false, LiveRun(6, 7)), 4, 6, NoMessage(4) },
                { Records(false, Conversation(7, 9, { Reply(8), Reply(9) })), "", 7, 9, NoMessage(7) },
                { Records(false, Conversation(7, 9)), Records(false, LiveRun(8, 9)), 7, 9, "" } } },
        RowCase { "ChecksWithoutNewOutput",
            { { Records(true, Conversation(1, 2)), Records(true, LiveRun(1, 1)), 1, 2, NotFound(3, 2) },
                { "", "", 2, 2, NotFound(3, 2) }, { "", Records(false, LiveRun(2, 2)), 2, 2, "" },
                { "", "", 3, 3, NoMessage(3) } } },
        // A garbled datagram may decode into a message numbered far above the feed.
        RowCase { "FarHighLiveNumber",
            { { Records(true, Conversation(1, 3)),
                  Records(true, { Live(1), Live(2), Live(3'000'000'000), Live(3), Live(4), Live(5) }), 1, 3, "" },
                { Records(false, Conversation(4, 6)), Records(false, LiveRun(6, 6)), 4, 6, "" } } },
        RowCase { "FarHighReply",
            { { Records(true, Conversation(1, 3, { Reply(1), Reply(3'000'000'000), Reply(2, "5"), Reply(3) })),
                  Records(true, LiveRun(1, 4)), 1, 3, NotFound(4, 2, "5") },
                { Records(false, Conversation(4, 6)), Records(false, LiveRun(5, 6)), 4, 6, "" } } },
        // Checks queued together may run in any order: one far above may run first.
        RowCase { "QueuedCheckOvertakenByACheckFarAbove",
            { { Records(true, Conversation(1, 3, { Reply(1), Reply(2, "5"), Reply(3) }))
                      + Records(false, Conversation(1'000'010, 1'000'012)),
                  Records(true, LiveRun(1, 3)) + Records(false, LiveRun(1'000'010, 1'000'012)), 1'000'010, 1'000'012,
                  "", { 1 } },
                { "", "", 1, 3, NotFound(3, 2, "5") } } }),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The one difference from a whole read: a live copy found only more than the window of
// messages back in the output when the check runs, whatever the numbers, counts as missing.
TEST(RecoveryCheckWindow, LiveCopiesMoreThanTheWindowBackAreNotFound)
{
    TempDir dir;
    Actions::RecoveryActionConfig config;
    config.tcp_recovery_file = dir.write("recovery.txt", "");
    config.incremental_files = { dir.write("incremental.txt", "") };
    config.progress = std::make_shared<Actions::RecoveryCheckProgress>(3);
    const auto check = [&](const std::string& recovered, const std::string& live, int begin, int end) {
        Append(config.tcp_recovery_file, recovered);
        Append(config.incremental_files.front(), live);
        return RecoveryCheckErrors(config, begin, end);
    };
    // Read by this check, but already too far back.
    EXPECT_EQ(
        check(Records(true, Conversation(1, 2)), Records(true, LiveRun(1, 5)), 1, 2), NotFound(2, 1) + NotFound(3, 2));
    // 3 was read by the check before and is now four messages back; 4 and 5 three and two.
    EXPECT_EQ(check(Records(false, Conversation(3, 5)), Records(false, LiveRun(6, 6)), 3, 5), NotFound(5, 3));
    // A later copy counts; a far-off number is one message like any other.
    EXPECT_EQ(check(Records(false, Conversation(3, 3)), Records(false, { Live(3), Live(3'000'000'000) }), 3, 3), "");
    EXPECT_EQ(check(Records(false, Conversation(6, 6)), Records(false, LiveRun(7, 7)), 6, 6), NotFound(11, 6));
}

} // namespace

namespace {

// Checks queued together run on several workers, so one may overtake another: each still
// gives the verdicts of a whole read.
TEST(RecoveryCheckQueue, QueuedChecksMayRunInAnyOrder)
{
    TempDir dir;
    Actions::RecoveryActionConfig whole;
    whole.tcp_recovery_file = dir.write("recovery.txt",
        Records(true, Conversation(1, 3, { Reply(1), Reply(2, "5"), Reply(3) })) + Records(false, Conversation(2, 5))
            + Records(false, Conversation(4, 6)));
    whole.incremental_files = { dir.write("incremental.txt", Records(true, { Live(3), Live(2), Live(4), Live(6) })) };
    Actions::RecoveryActionConfig inRow = whole;
    inRow.progress = std::make_shared<Actions::RecoveryCheckProgress>();
    auto first = inRow.progress->Queued(1);
    auto second = inRow.progress->Queued(2);
    auto third = inRow.progress->Queued(4);
    for (const auto& [begin, end] : { std::pair { 4, 6 }, std::pair { 2, 5 }, std::pair { 1, 3 } }) {
        SCOPED_TRACE(begin);
        EXPECT_EQ(RecoveryCheckErrors(inRow, begin, end), RecoveryCheckErrors(whole, begin, end));
    }
    EXPECT_EQ(RecoveryCheckErrors(whole, 1, 3), NotFound(2, 1) + NotFound(3, 2, "5"));
}

} // namespace

namespace {

// A file put in place of one the checks have read, at least as long as what they read: either
// rewritten in place, with other bytes where the reading stopped or only further back, or
// replaced by a new file that holds the same bytes there and differs only further back.
struct ReplacedCase
{
    const char* name;
    bool live; // the live output, else the recovery file
    bool inPlace;
    bool tailKept = false; // in place: the bytes where the reading stopped are the same
    friend void PrintTo(const ReplacedCase& c, std::ostream* os) { *os << c.name; }
};

class RecoveryCheckReplacedFile : public testing::TestWithParam<ReplacedCase>
{};

TEST_P(RecoveryCheckReplacedFile, IsReadFromItsStart)
{
    const ReplacedCase& c = GetParam();
    constexpr int kLast = 200; // enough that the first lines lie far before where the reading stopped
    std::vector<std::string> replies;
    for (int seq = 1; seq <= kLast; ++seq) {
        replies.push_back(Reply(seq));
    }
    TempDir dir;
    Actions::RecoveryActionConfig inRow;
    inRow.tcp_recovery_file = dir.write("recovery.txt", Records(true, Conversation(1, kLast, replies)));
    inRow.incremental_files = { dir.write("incremental.txt", Records(true, LiveRun(1, kLast))) };
    inRow.progress = std::make_shared<Actions::RecoveryCheckProgress>();
    ASSERT_EQ(RecoveryCheckErrors(inRow, 1, 3), "");

    // The live output with 2 and 3 trading places; the service's reply to 2 with other bytes.
    std::vector<std::string> live = LiveRun(1, kLast + 2);
    std::swap(live[1], live[2]);
    replies[1] = Reply(2, "7");
    if (c.inPlace && !c.tailKept) {
        live[kLast - 2] = Live(kLast - 1, "7");
        replies[kLast - 2] = Reply(kLast - 1, "7");
    }
    const std::string path = c.live ? inRow.incremental_files.front() : inRow.tcp_recovery_file;
    const std::string text = c.live ? Records(true, live) : Records(true, Conversation(1, kLast, replies)) + ",\n";
    if (c.inPlace) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    } else {
        std::filesystem::rename(dir.write("new.txt", text), path);
    }

    Actions::RecoveryActionConfig whole = inRow;
    whole.progress.reset();
    const std::string expected = c.live ? "" : NotFound(3, 2, "7");
    EXPECT_EQ(RecoveryCheckErrors(whole, 2, 3), expected);
    EXPECT_EQ(RecoveryCheckErrors(inRow, 2, 3), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, RecoveryCheckReplacedFile,
    testing::Values(ReplacedCase { "LiveOutputRewrittenInPlace", true, true },
        ReplacedCase { "LiveOutputReplacedByANewFile", true, false },
        ReplacedCase { "RecoveryFileRewrittenInPlace", false, true },
        ReplacedCase { "RecoveryFileReplacedByANewFile", false, false },
        ReplacedCase { "LiveOutputRewrittenInPlaceBeforeWhereTheReadingStopped", true, true, true },
        ReplacedCase { "RecoveryFileRewrittenInPlaceBeforeWhereTheReadingStopped", false, true, true }),
    [](const testing::TestParamInfo<ReplacedCase>& info) { return std::string(info.param.name); });

} // namespace
