/*
 * Tests GapHunter by building FAST messages from small descriptions (Msg, Entry), feeding them
 * through consumeMessage and comparing the report, log and standard error text, with receive time
 * stamps replaced by "T". The parameterised series runs each message list twice: with check_order,
 * where every gap and late number is written at once, and without it, where gaps are held and late
 * numbers are folded into them. The other tests check the free helpers CalcNetDelay,
 * CalcGateDelay, DecodeSendingTime, IsSequenceReset and GetMsgSeqNum, the statistics counter and
 * the single error line for an unreadable time.
 */
#include "src/message_handlers/gap_hunter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "Fast/Common/Exceptions.h"
#include "support/capture_stream.h"
#include "support/counter_output.h"
#include "support/report_outputs.h"
#include "support/test_messages.h"

namespace {

using namespace testfast;
namespace pt = boost::posix_time;

// One analysed message: MessageType (absent when empty), MsgSeqNum, NewSeqNo, SendingTime.
struct Msg
{
    // An empty type makes Build leave MessageType out, so the message counts neither as an update
    // nor as a reset.
    std::string type = "X";
    // Each absent optional field is left out of the built message entirely, rather than sent
    // empty.
    std::optional<uint64_t> seq;
    std::optional<uint64_t> newSeqNo;
    std::optional<uint64_t> sendingTime;
};

// Num(5) gets sending time 20240102101112005, which the reports show as 10:11:12.005.
Msg Num(uint64_t seq)
{
    // sending time 2024-01-02 10:11:12 with the number as milliseconds
    return Msg { "X", seq, std::nullopt, 20240102101112000ULL + seq };
}
// MessageType "4" with NewSeqNo and no MsgSeqNum; the fixed time ending in 099 shows up verbatim
// in the reset line.
Msg Reset(uint64_t newSeqNo)
{
    return Msg { "4", std::nullopt, newSeqNo, 20240102101112099ULL };
}

std::unique_ptr<Fast::Messages::Message> Build(const Msg& m)
{
    Fields fields;
    if (!m.type.empty()) {
        fields.emplace_back("MessageType", Ascii(m.type));
    }
    if (m.seq) {
        // MsgSeqNum and NewSeqNo are sent as 32-bit unsigned fields, so values are narrowed to
        // Fast::uint32.
        fields.emplace_back("MsgSeqNum", U32(static_cast<Fast::uint32>(*m.seq)));
    }
    if (m.newSeqNo) {
        fields.emplace_back("NewSeqNo", U32(static_cast<Fast::uint32>(*m.newSeqNo)));
    }
    if (m.sendingTime) {
        fields.emplace_back("SendingTime", U64(*m.sendingTime));
    }
    return MakeMessage(fields);
}

// Report lines with their receive time stamps replaced by "T".
std::string WithoutTimes(const std::string& report)
{
    // Matches a stamp such as "2024-Jan-02 10:11:12.345678: " at the report start or after a
    // newline, with the six-digit fraction optional because whole seconds print without one. $1
    // keeps the newline, and a reset line starting "20240102101112099" has no dashes, so it stays.
    static const std::regex stamp(R"((^|\n)\d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2}:\d{2}(\.\d{6})?: )");
    return std::regex_replace(report, stamp, "$1T: ");
}

using Outputs = ReportOutputs;

// Only analyse_gaps and check_order are set; every other flag keeps its default.
BrenwickFlags GapFlags(bool checkOrder)
{
    BrenwickFlags flags;
    flags.analyse_gaps = true;
    flags.check_order = checkOrder;
    return flags;
}

// name becomes the test name suffix; immediate is the expected report with check_order on, delayed
// with it off.
struct SeriesCase
{
    const char* name;
    std::vector<Msg> messages;
    const char* immediate; // with check_order
    const char* delayed; // without
};

class GapHunterSeries : public testing::TestWithParam<SeriesCase>
{
protected:
    // The hunter lives in an inner scope, so anything written when it is destroyed, such as held
    // gaps, is in the report before Report() reads it.
    std::string Analyse(bool checkOrder)
    {
        Outputs run;
        {
            // nullptr stands where other tests pass a statistics counter, so no counting takes
            // place here.
            GapHunter hunter(false, false, run.writer, nullptr, "feed", 1000, GapFlags(checkOrder), run.logger);
            for (const Msg& m : GetParam().messages) {
                auto message = Build(m);
                // Every message in every case must be accepted, including resets and messages
                // lacking type or number.
                EXPECT_TRUE(hunter.consumeMessage(7, *message));
            }
        }
        return WithoutTimes(run.Report());
    }
};

TEST_P(GapHunterSeries, ReportsImmediately)
{
    EXPECT_EQ(Analyse(true), GetParam().immediate);
}

TEST_P(GapHunterSeries, ReportsAfterHoldingGaps)
{
    EXPECT_EQ(Analyse(false), GetParam().delayed);
}

// With 1, 2, 5 the numbers 3 and 4 are missing: size 2, received 3, loss 2 / (3 + 2) = 40 %,
// period from the sending times of 2 and 5.
const char* const kGap2To5 = "T: Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.005], Gap: (2, 5), Gap size: 2\n"
                             "Overall: received=3, lost=2, packet loss=40.00000 %\n";

// Traced: in LateNumberInsideGap the delayed run folds 3 into the gap, giving size 1 and loss 1 /
// (3 + 1) = 25 % with received still 3; in TwoGapsAccumulateLoss the immediate run gives 1 / 4 =
// 25 %, then 3 / (4 + 3) = 42.85714 %, while the delayed run prints the first gap with the later
// count 4, so 1 / 5 = 20 %. Duplicates and out-of-order lines appear only in the immediate report;
// resets are written in both.
INSTANTIATE_TEST_SUITE_P(SequenceNumbers, GapHunterSeries,
    testing::Values(SeriesCase { "InOrder", { Num(1), Num(2), Num(3) }, "", "" },
        SeriesCase { "FirstNumberAcceptedWhateverItIs", { Num(40), Num(41) }, "", "" },
        SeriesCase { "Gap", { Num(1), Num(2), Num(5) }, kGap2To5, kGap2To5 },
        SeriesCase { "LateNumberInsideGap", { Num(1), Num(2), Num(5), Num(3) },
            R"(T: Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.005], Gap: (2, 5), Gap size: 2
Overall: received=3, lost=2, packet loss=40.00000 %
T: SendingTime: 2024-01-02 10:11:12.003, Incorrect message order: (prev. MsgSeqNum=5, 3)
)",
            R"(T: Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.005], Gap: (2, 5), Gap size: 1, Out-Of-Order SeqNums: 3, 
Overall: received=3, lost=1, packet loss=25.00000 %
)" },
        SeriesCase { "LateNumberTwiceIsOutOfOrderTwice", { Num(1), Num(2), Num(5), Num(3), Num(3) },
            R"(T: Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.005], Gap: (2, 5), Gap size: 2
Overall: received=3, lost=2, packet loss=40.00000 %
T: SendingTime: 2024-01-02 10:11:12.003, Incorrect message order: (prev. MsgSeqNum=5, 3)
T: SendingTime: 2024-01-02 10:11:12.003, Incorrect message order: (prev. MsgSeqNum=5, 3)
)",
            R"(T: Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.005], Gap: (2, 5), Gap size: 1, Out-Of-Order SeqNums: 3, 
Overall: received=3, lost=1, packet loss=25.00000 %
)" },
        SeriesCase { "FilledGapIsNotPrintedWhenHeld", { Num(1), Num(2), Num(5), Num(4), Num(3) },
            R"(T: Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.005], Gap: (2, 5), Gap size: 2
Overall: received=3, lost=2, packet loss=40.00000 %
T: SendingTime: 2024-01-02 10:11:12.004, Incorrect message order: (prev. MsgSeqNum=5, 4)
T: SendingTime: 2024-01-02 10:11:12.003, Incorrect message order: (prev. MsgSeqNum=5, 3)
)",
            "" },
        SeriesCase { "Duplicate", { Num(1), Num(2), Num(3), Num(2) },
            "T: SendingTime: 2024-01-02 10:11:12.002, Message duplicate: (prev. MsgSeqNum=3, 2)\n", "" },
        SeriesCase { "LowerFirstNumberIsOutOfOrder", { Num(5), Num(1) },
            "T: SendingTime: 2024-01-02 10:11:12.001, Incorrect message order: (prev. MsgSeqNum=5, 1)\n", "" },
        SeriesCase { "TwoGapsAccumulateLoss", { Num(1), Num(2), Num(4), Num(7) },
            R"(T: Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.004], Gap: (2, 4), Gap size: 1
Overall: received=3, lost=1, packet loss=25.00000 %
T: Period: [2024-01-02 10:11:12.004, 2024-01-02 10:11:12.007], Gap: (4, 7), Gap size: 2
Overall: received=4, lost=3, packet loss=42.85714 %
)",
            R"(T: Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.004], Gap: (2, 4), Gap size: 1
Overall: received=4, lost=1, packet loss=20.00000 %
T: Period: [2024-01-02 10:11:12.004, 2024-01-02 10:11:12.007], Gap: (4, 7), Gap size: 2
Overall: received=4, lost=3, packet loss=42.85714 %
)" },
        SeriesCase { "ResetAcceptsAnyNextNumber", { Num(1), Num(2), Reset(100), Num(50), Num(51) },
            "20240102101112099 SequenceReset, NewSeqNo= 100\n", "20240102101112099 SequenceReset, NewSeqNo= 100\n" },
        SeriesCase { "ResetForgetsSeenNumbers", { Num(1), Num(2), Reset(1), Num(1), Num(2), Num(1) },
            "20240102101112099 SequenceReset, NewSeqNo= 1\n"
            "T: SendingTime: 2024-01-02 10:11:12.001, Message duplicate: (prev. MsgSeqNum=2, 1)\n",
            "20240102101112099 SequenceReset, NewSeqNo= 1\n" },
        SeriesCase { "ResetWithoutNumberOrTime",
            { Num(1), Msg { "4", std::nullopt, std::nullopt, std::nullopt }, Num(9) }, " SequenceReset, NewSeqNo= 0\n",
            " SequenceReset, NewSeqNo= 0\n" },
        SeriesCase { "MessagesWithoutTypeOrNumberTakeNoPart",
            { Num(1), Msg { "", 9, std::nullopt, std::nullopt }, Msg { "0", std::nullopt, std::nullopt, std::nullopt },
                Num(2) },
            "", "" }),
    [](const testing::TestParamInfo<SeriesCase>& info) { return std::string(info.param.name); });

// Unlike CalcNetDelay, the reset line keeps the raw 17 sending time digits instead of the
// separated form.
TEST(GapHunter, ResetLineKeepsSeventeenDigitsUnseparated)
{
    Outputs run;
    GapHunter hunter(false, false, run.writer, nullptr, "f", 1000, GapFlags(true), run.logger);
    auto reset = Build(Reset(100));
    hunter.consumeMessage(*reset);
    EXPECT_EQ(run.Report(), "20240102101112099 SequenceReset, NewSeqNo= 100\n");
}

// The process log differs from the report by the feed name after the stamp; 1 then 3 leaves the
// single gap (1, 3).
TEST(GapHunter, GapReportNamesFeedInProcessLog)
{
    Outputs run;
    GapHunter hunter(false, false, run.writer, nullptr, "MD-INC-A", 1000, GapFlags(true), run.logger);
    for (uint64_t n : { 1, 3 }) {
        hunter.consumeMessage(*Build(Num(n)));
    }
    EXPECT_NE(WithoutTimes(run.log.str())
                  .find("T: MD-INC-A, Period: [2024-01-02 10:11:12.001, 2024-01-02 "
                        "10:11:12.003], Gap: (1, 3), Gap size: 1\n"),
        std::string::npos)
        << run.log.str();
}

// With from_file and stat_collector, each message adds a line of its separated sending time and
// gate delay; these messages have no MDEntries, so each delay is 0.
TEST(GapHunter, FileRunWritesSendingTimeAndGateDelayPerMessage)
{
    Outputs run;
    BrenwickFlags flags;
    flags.from_file = true;
    flags.stat_collector = true;
    testfast::CounterOutput counted;
    auto total = counted.counter;
    {
        GapHunter hunter(false, false, run.writer, total, "", 60000, flags, run.logger);
        auto first = Build(Num(1));
        auto second = Build(Num(2));
        hunter.consumeMessage(*first);
        hunter.consumeMessage(*second);
    }
    // the own counter also writes to the report: keep only the per-message lines
    std::istringstream in(run.Report());
    std::string perMessage;
    for (std::string line; std::getline(in, line);) {
        // Receive stamps read "2024-Jan-02", so only lines starting with a numeric month, the
        // per-message lines, match.
        if (std::regex_search(line, std::regex(R"(^\d{4}-\d{2}-)"))) {
            perMessage += line + "\n";
        }
    }
    EXPECT_EQ(perMessage, "2024-01-02 10:11:12.001, 0\n2024-01-02 10:11:12.002, 0\n");
    // counted without delays
    EXPECT_EQ(counted.FirstNumbers(), "2, 2, 0, 0.000, 0.000");
}

// Without from_file the delay is taken against the current time, and a 2024 sending time gives a
// positive delay in the fourth number.
TEST(GapHunter, LiveStatisticsGoToBothCounters)
{
    Outputs run;
    BrenwickFlags flags;
    flags.stat_collector = true;
    testfast::CounterOutput counted;
    auto total = counted.counter;
    {
        GapHunter hunter(false, false, run.writer, total, "f", 60000, flags, run.logger);
        hunter.consumeMessage(*Build(Num(1)));
    }
    // the sending time lies in the past: a positive network delay
    const std::string numbers = counted.FirstNumbers();
    EXPECT_TRUE(std::regex_match(numbers, std::regex(R"(1, 1, 0, [1-9]\d*\.\d{3}, 0\.000)"))) << numbers;
    // The report carries a line naming the time format.
    EXPECT_NE(run.Report().find("Format: local time"), std::string::npos);
}

// Month 13 cannot be read: only the first such time, with n = 1 and so ending 001, is written to
// standard error with the feed name; later ones stay silent and all three messages count with
// delay 0.
TEST(GapHunter, UnreadableSendingTimeGivesZeroDelayAndOneErrorLine)
{
    Outputs run;
    testfast::CaptureStream err(std::cerr);
    BrenwickFlags flags = GapFlags(true);
    flags.stat_collector = true;
    testfast::CounterOutput counted;
    auto total = counted.counter;
    {
        GapHunter hunter(false, false, run.writer, total, "feedX", 60000, flags, run.logger);
        for (uint64_t n : { 1, 2, 4 }) {
            // month 13
            auto message = Build(Msg { "X", n, std::nullopt, 20241302101112000ULL + n });
            EXPECT_TRUE(hunter.consumeMessage(*message));
        }
    }
    EXPECT_EQ(err.str(), "Unreadable time, its delay counts as 0: feedX, 20241302101112001\n");
    EXPECT_EQ(counted.FirstNumbers(), "3, 3, 0, 0.000, 0.000");
    // the sequence check went on
    EXPECT_NE(run.Report().find("Gap: (2, 4), Gap size: 1"), std::string::npos) << run.Report();
}

// The formatter watches the report under the name feed.json; once its stream goes bad, the gap for
// 5 and both resets fail to write, yet only one error line must appear.
TEST(GapHunter, FailedReportFileIsReportedOnceThroughItsWatchingFormatter)
{
    Outputs run;
    testfast::CaptureStream err(std::cerr);
    {
        GapHunter hunter(false, false, run.writer, nullptr, "f", 1000, GapFlags(false), run.logger);
        auto formatter = std::make_shared<messages::MsgFormatter>(run.report);
        formatter->WatchOutput("feed.json", run.logger);
        hunter.SetFormatter(formatter);
        hunter.consumeMessage(*Build(Num(1)));
        run.report.setstate(std::ios::badbit); // the disk filled up
        hunter.consumeMessage(*Build(Num(5)));
        hunter.consumeMessage(*Build(Reset(9)));
        hunter.consumeMessage(*Build(Reset(9)));
    }
    EXPECT_EQ(err.str(), "Can't write file: feed.json\n");
}

// wantLog accepts warnings but not info; logMessage returns true and prints only the serious text,
// while both error reports return false and print with their prefixes.
TEST(GapHunter, LoggerHooks)
{
    Outputs run;
    testfast::CaptureStream err(std::cerr);
    GapHunter hunter(false, false, run.writer, nullptr, "f", 1000, GapFlags(true), run.logger);
    EXPECT_TRUE(hunter.wantLog(Fast::Common::Logger::QF_LOG_WARNING));
    EXPECT_FALSE(hunter.wantLog(Fast::Common::Logger::QF_LOG_INFO));
    EXPECT_TRUE(hunter.logMessage(Fast::Common::Logger::QF_LOG_VERBOSE, "quiet"));
    EXPECT_TRUE(hunter.logMessage(Fast::Common::Logger::QF_LOG_SERIOUS, "join failed"));
    EXPECT_FALSE(hunter.reportDecodingError("[ERR D9] bad"));
    EXPECT_FALSE(hunter.reportCommunicationError("closed"));
    EXPECT_EQ(err.str(), "join failed\nDecoding error: [ERR D9] bad\nCommunication error: closed\n");
}

TEST(GapHunter, SeenNumbersAreBoundedButRecentDuplicatesStillFound)
{
    // every other number missing: one held range per gap, more gaps than the cap
    Outputs run;
    GapHunter hunter(false, false, run.writer, nullptr, "f", 1000, GapFlags(true), run.logger);
    // Odd numbers 1 to 2K + 101 are K + 51 numbers, each a separate seen range because every even
    // number is missing, 51 more ranges than the cap K.
    const uint64_t last = 2 * SeqNumRanges::kDefaultMaxRanges + 101;
    for (uint64_t n = 1; n <= last; n += 2) {
        hunter.consumeMessage(*Build(Num(n)));
    }
    // last - 4 lies in a recent range, so it is still known as a duplicate; 1 lay in the earliest
    // range, dropped by the cap, so it reads as out of order.
    hunter.consumeMessage(*Build(Num(last - 4)));
    hunter.consumeMessage(*Build(Num(1)));
    const std::string report = run.Report();
    EXPECT_NE(report.find("Message duplicate: (prev. MsgSeqNum=" + std::to_string(last) + ", "
                  + std::to_string(last - 4) + ")"),
        std::string::npos);
    // forgotten long ago: no longer known as seen
    EXPECT_NE(
        report.find("Incorrect message order: (prev. MsgSeqNum=" + std::to_string(last) + ", 1)"), std::string::npos);
}

// ----- delays

pt::ptime Ref()
{
    // Reference receive time 2024-01-02 10:11:12.500, against which every delay below is worked
    // out.
    return pt::ptime(
        boost::gregorian::date(2024, 1, 2), pt::hours(10) + pt::minutes(11) + pt::seconds(12) + pt::milliseconds(500));
}

// Sixteen digits hold no milliseconds: delay 0, text untouched and the reference time left
// not-a-date-time.
TEST(NetDelay, SixteenDigitsOrFewerGiveZeroAndChangeNothing)
{
    std::string text = "2024010210111212";
    pt::ptime ref;
    EXPECT_EQ(CalcNetDelay(text, ref, Ref()), 0);
    EXPECT_EQ(text, "2024010210111212");
    EXPECT_TRUE(ref.is_not_a_date_time());
}

// 10:11:12.123 against 12.500 is 377 ms, returned in microseconds as 377000; the text is separated
// and the reference becomes the sending time.
TEST(NetDelay, SeventeenDigitsAreSeparatedAndBecomeReferenceTime)
{
    std::string text = "20240102101112123";
    pt::ptime ref;
    EXPECT_EQ(CalcNetDelay(text, ref, Ref()), 377000);
    EXPECT_EQ(text, "2024-01-02 10:11:12.123");
    EXPECT_EQ(ref, Ref() - pt::milliseconds(377));
}

TEST(NetDelay, SendingTimeAfterReceiveIsNegative)
{
    // 10:11:13.000 is 500 ms after 12.500, so the delay is -500000.
    std::string text = "20240102101113000";
    pt::ptime ref;
    EXPECT_EQ(CalcNetDelay(text, ref, Ref()), -500000);
}

TEST(NetDelay, MicrosecondDigitsAreRead)
{
    // Twenty digits give .499999, one microsecond before 12.500.
    std::string text = "20240102101112499999";
    pt::ptime ref;
    EXPECT_EQ(CalcNetDelay(text, ref, Ref()), 1);
    EXPECT_EQ(text, "2024-01-02 10:11:12.499999");
}

TEST(NetDelay, UnreadableTimeGivesZeroAndKeepsReference)
{
    // Month 13, 30 February, hour 25 and a non-digit: each returns 0, leaves the reference alone
    // and copies the raw text into unreadable.
    for (std::string bad : { "20241302101112123", "20240230101112123", "20240102251112123", "2024010210116x123" }) {
        std::string text = bad;
        pt::ptime ref = Ref();
        std::string unreadable;
        EXPECT_EQ(CalcNetDelay(text, ref, Ref() + pt::seconds(1), &unreadable), 0) << bad;
        EXPECT_EQ(ref, Ref()) << bad;
        EXPECT_EQ(unreadable, bad);
        // The six separators "- -  : : ." are inserted even when the time cannot be read: 17
        // digits become 23 characters.
        EXPECT_EQ(text.size(), bad.size() + 6);
    }
}

TEST(SendingTime, DigitsOfUnsignedFieldOrUnchanged)
{
    std::string text = "keep";
    // Without a SendingTime field the text is left as it was; with one it becomes the field's
    // digits.
    DecodeSendingTime(*MakeMessage({ { "MsgSeqNum", U32(1) } }), text);
    EXPECT_EQ(text, "keep");
    DecodeSendingTime(*MakeMessage({ { "SendingTime", U64(20240102101112123ULL) } }), text);
    EXPECT_EQ(text, "20240102101112123");
}

TEST(SequenceFields, ResetIsMessageTypeFourExactly)
{
    uint64_t newSeqNo = 77;
    std::string time;
    // Only the exact type "4" is a reset; "41" is not.
    EXPECT_FALSE(IsSequenceReset(*MakeMessage({ { "MessageType", Ascii("41") } }), newSeqNo, time));
    EXPECT_TRUE(IsSequenceReset(*MakeMessage({ { "MessageType", Ascii("4") } }), newSeqNo, time));
    EXPECT_EQ(newSeqNo, 77u); // absent NewSeqNo leaves it
    // A reset or a message without MessageType yields kNone even when MsgSeqNum is present.
    EXPECT_EQ(
        GetMsgSeqNum(*MakeMessage({ { "MessageType", Ascii("4") }, { "MsgSeqNum", U32(3) } }), time), GapHunter::kNone);
    EXPECT_EQ(GetMsgSeqNum(*MakeMessage({ { "MsgSeqNum", U32(3) } }), time), GapHunter::kNone);
    EXPECT_EQ(GetMsgSeqNum(*MakeMessage({ { "MessageType", Ascii("X") }, { "MsgSeqNum", U32(3) } }), time), 3u);
}

TEST(SequenceFields, NumberOfWrongKindIsAConversionError)
{
    std::string time;
    // A signed MsgSeqNum field is not converted: reading it throws UnsupportedConversion.
    EXPECT_THROW(GetMsgSeqNum(*MakeMessage({ { "MessageType", Ascii("X") }, { "MsgSeqNum", I32(3) } }), time),
        Fast::UnsupportedConversion);
}

// A book entry of an "X" message.
struct Entry
{
    // Type "0" by default; each absent optional field is left out of the entry.
    std::string type = "0";
    std::optional<uint32_t> action;
    std::optional<uint64_t> security;
    std::optional<uint32_t> depth;
    std::optional<uint32_t> level;
    std::optional<uint32_t> date;
    std::optional<uint32_t> time;
};

// Fields go in a fixed order: type, action, SecurityID, depth, level, date, time.
Fields EntryFields(const Entry& e)
{
    Fields f { { "MDEntryType", Ascii(e.type) } };
    auto add = [&f](const char* name, const std::optional<uint32_t>& v) {
        if (v) {
            f.emplace_back(name, U32(*v));
        }
    };
    add("MDUpdateAction", e.action);
    if (e.security) {
        f.emplace_back("SecurityID", U64(*e.security));
    }
    add("MarketDepth", e.depth);
    add("MDPriceLevel", e.level);
    add("MDEntryDate", e.date);
    add("MDEntryTime", e.time);
    return f;
}

// Entries go into an MDEntries sequence whose length field is NoMDEntries; the type defaults to
// "X".
std::unique_ptr<Fast::Messages::Message> Incremental(const std::vector<Entry>& entries, const std::string& type = "X")
{
    std::vector<Fields> rows;
    for (const Entry& e : entries) {
        rows.push_back(EntryFields(e));
    }
    return MakeMessage({ { "MessageType", Ascii(type) }, { "MDEntries", Sequence(Ident("NoMDEntries"), rows) } });
}

struct GateCase
{
    const char* name;
    std::vector<Entry> entries;
    // The expected average gate delay in microseconds.
    int64_t delay;
};

class GateDelay : public testing::TestWithParam<GateCase>
{};

TEST_P(GateDelay, AveragesSuitableEntries)
{
    EXPECT_EQ(CalcGateDelay(*Incremental(GetParam().entries), Ref()), GetParam().delay);
}

// Only the time and, if given, the action are set, so no book fields take part.
Entry At(uint32_t time, std::optional<uint32_t> action = std::nullopt)
{
    Entry e;
    e.time = time;
    e.action = action;
    return e;
}

Entry OfType(const std::string& type)
{
    Entry e;
    e.type = type;
    e.time = 101112000;
    return e;
}

// SecurityID 7 for every entry; depth, level and action decide whether the entry counts.
Entry Book(uint32_t action, uint32_t depth, uint32_t level, uint32_t time = 101112400, std::string type = "0")
{
    Entry e;
    e.type = type;
    e.action = action;
    e.security = 7;
    e.depth = depth;
    e.level = level;
    e.time = time;
    return e;
}

// Traced against 12.500: one entry at 12.400 gives 100000; 100000 + 1000 + 1000 truncates to
// 34000; 91112400 is 09:11:12.400, one hour and 100 ms back; 2024-01-01 is one day back. In
// ChangeAtLastLevel the level 10 entry at 12.000 would give 500000, so only the level 9 one
// counts; after two deletions at depth 10 the level 8 entry is left out and level 7 counts; with
// three deletions at depth 2 the level 2 entry still counts. 2023-01-03 is 364 days back,
// 2023-01-01 and 2025-01-02 are 366 days away and count 0.
INSTANTIATE_TEST_SUITE_P(Entries, GateDelay,
    testing::Values(GateCase { "OneEntry", { At(101112400) }, 100000 },
        GateCase { "AverageTruncates", { At(101112400), At(101112499), At(101112499) }, 34000 },
        GateCase { "EightDigitTimeHasPaddedHour", { At(91112400) }, 3600100000LL },
        GateCase { "EntryDate",
            { Entry { "0", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 20240101, 101112500 } },
            86400000000LL },
        GateCase { "NoDateNorTimeCountsAsZero", { At(101112400), Entry {} }, 50000 },
        GateCase { "UnsuitableTypes", { OfType("3"), OfType("01"), At(101112400) }, 100000 },
        GateCase { "AllDeletions", { Book(2, 10, 1), Book(2, 10, 2) }, 0 },
        GateCase { "ChangeAtLastLevel", { Book(1, 10, 10, 101112000), Book(1, 10, 9) }, 100000 },
        GateCase { "NewEntryDeepAfterDeletions",
            { Book(2, 10, 1), Book(2, 10, 1), Book(0, 10, 8, 101112000), Book(0, 10, 7) }, 100000 },
        GateCase { "DeletionsOfOtherSideDoNotCount",
            { Book(2, 10, 1, 101112400, "1"), Book(2, 10, 1, 101112400, "1"), Book(0, 10, 8) }, 100000 },
        GateCase { "MoreDeletionsThanDepthExcludeNothing",
            { Book(2, 2, 1), Book(2, 2, 1), Book(2, 2, 1), Book(0, 2, 2, 101112000) }, 500000 },
        GateCase { "ActionAboveDeleteIsSuitable", { Book(5, 10, 10) }, 100000 },
        // a year or more from the sending time: a wrong date, counted with delay 0
        GateCase { "EntryJustUnderAYearBack",
            { Entry { "0", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 20230103, 101112500 } },
            364 * 86400000000LL },
        GateCase { "EntryAYearBackCountsAsZero",
            { Entry { "0", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 20230101, 101112000 },
                At(101112400) },
            50000 },
        // exactly 366 days ahead
        GateCase { "EntryAYearAheadCountsAsZero",
            { Entry { "0", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 20250102, 101112500 },
                At(101112400) },
            50000 }),
    [](const testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

TEST(GateDelayMessage, OnlyIncrementalRefreshWithEntries)
{
    // Type "W", an "X" without entries and an empty message all give 0.
    EXPECT_EQ(CalcGateDelay(*Incremental({ At(101112400) }, "W"), Ref()), 0);
    EXPECT_EQ(CalcGateDelay(*MakeMessage({ { "MessageType", Ascii("X") } }), Ref()), 0);
    EXPECT_EQ(CalcGateDelay(*MakeMessage({}), Ref()), 0);
}

TEST(GateDelayMessage, NoReferenceTimeYetGivesZero)
{
    // A default ptime is not-a-date-time, so no delay can be taken.
    EXPECT_EQ(CalcGateDelay(*Incremental({ At(101112400) }), pt::ptime()), 0);
}

// Entry fields read as a search by name: the first field of a name counts, a first one
// without value counts as absent, and a name in another namespace is another name.
TEST(GateDelayMessage, FirstFieldOfANameCounts)
{
    // Row one's first type has no value, so the row is left out, though 12.000 would have counted
    // 500000; rows two and three read 12.400 from their first plain MDEntryTime, giving 100000
    // each.
    const std::vector<Fields> rows = {
        { { "MDEntryType", Fast::Messages::FieldAscii::createNull() }, { "MDEntryType", Ascii("0") },
            { "MDEntryTime", U32(101112000) } },
        { { "MDEntryType", Ascii("0") }, { "MDEntryTime", U32(101112400) }, { "MDEntryTime", U32(101112000) } },
        { { Ident("MDEntryTime", "", "ns"), U32(101112000) }, { "MDEntryType", Ascii("0") },
            { "MDEntryTime", U32(101112400) } },
    };
    const auto message = MakeMessage(
        { { "MessageType", Ascii("X") }, { "MDEntries", Sequence(Ident("NoMDEntries"), rows) } });
    EXPECT_EQ(CalcGateDelay(*message, Ref()), 100000);
}

TEST(GateDelayMessage, UnreadableEntryTimeCountsAsZero)
{
    std::string unreadable;
    // Hour 25 counts as 0: (0 + 100000) / 2 = 50000, and the raw digits are noted.
    EXPECT_EQ(CalcGateDelay(*Incremental({ At(251112400), At(101112400) }), Ref(), &unreadable), 50000);
    EXPECT_EQ(unreadable, "251112400");
}

TEST(GateDelayMessage, DateFarFromTheSendingTimeIsNotedAsUnreadable)
{
    Entry farBack;
    farBack.date = 14000101;
    farBack.time = 101112000;
    std::string unreadable;
    // A date in the year 1400 counts 0 and its date digits are noted as unreadable.
    EXPECT_EQ(CalcGateDelay(*Incremental({ At(101112400), farBack }), Ref(), &unreadable), 50000);
    EXPECT_EQ(unreadable, "14000101");
}

TEST(GateDelayMessage, SuitableEntryTypes)
{
    // Only the single-character types "0" and "2" of those tried are suitable.
    EXPECT_TRUE(IsSuitableMDEntryType("0"));
    EXPECT_TRUE(IsSuitableMDEntryType("2"));
    EXPECT_FALSE(IsSuitableMDEntryType("3"));
    EXPECT_FALSE(IsSuitableMDEntryType("01"));
    EXPECT_FALSE(IsSuitableMDEntryType(""));
}

// Book entries dated in the year 1400 against a SendingTime in 9999: each delay is about
// 2.7e17 microseconds, so 34 of them would overflow a 64-bit sum.
TEST(GapHunter, EntriesCenturiesAwayFromTheSendingTimeCountAsUnreadable)
{
    // Each entry is read as unreadable and counts 0, so the message's per-message line shows delay
    // 0 and one error line names the first date.
    Outputs run;
    testfast::CaptureStream err(std::cerr);
    BrenwickFlags flags;
    flags.from_file = true;
    flags.stat_collector = true;
    std::vector<Fields> rows;
    for (int i = 0; i < 34; ++i) {
        rows.push_back(
            { { "MDEntryType", Ascii("0") }, { "MDEntryDate", U32(14000101) }, { "MDEntryTime", U32(101112000) } });
    }
    const auto message = MakeMessage({ { "MessageType", Ascii("X") }, { "MsgSeqNum", U32(1) },
        { "SendingTime", U64(99991231235959000ULL) }, { "MDEntries", Sequence(Ident("NoMDEntries"), rows) } });
    {
        GapHunter hunter(false, false, run.writer, nullptr, "feedY", 60000, flags, run.logger);
        EXPECT_TRUE(hunter.consumeMessage(*message));
    }
    EXPECT_EQ(err.str(), "Unreadable time, its delay counts as 0: feedY, 14000101\n");
    EXPECT_NE(run.Report().find("9999-12-31 23:59:59.000, 0\n"), std::string::npos) << run.Report();
}

// Without statistics no delay is used, but the first unreadable time is still reported once.
TEST(GapHunter, UnreadableTimeIsReportedOnceAlsoWithoutStatistics)
{
    // GapFlags sets no stat_collector, yet the first unreadable entry time, that of n = 2, is
    // reported and the gap check continues to (3, 5).
    Outputs run;
    testfast::CaptureStream err(std::cerr);
    {
        GapHunter hunter(false, false, run.writer, nullptr, "feedZ", 1000, GapFlags(true), run.logger);
        hunter.consumeMessage(*Build(Num(1)));
        for (uint64_t n : { 2, 3, 5 }) {
            auto message = MakeMessage({ { "MessageType", Ascii("X") }, { "MsgSeqNum", U32(static_cast<uint32_t>(n)) },
                { "SendingTime", U64(20240102101112000ULL + n) },
                { "MDEntries", Sequence(Ident("NoMDEntries"), { EntryFields(At(251112400 + n)) }) } });
            hunter.consumeMessage(*message);
        }
    }
    EXPECT_EQ(err.str(), "Unreadable time, its delay counts as 0: feedZ, 251112402\n");
    EXPECT_NE(run.Report().find("Gap: (3, 5), Gap size: 1"), std::string::npos) << run.Report();
}

} // namespace
