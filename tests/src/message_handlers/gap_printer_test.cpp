/*
 * Tests Gap's text form and the two printers. GapPrinter writes each gap with an Overall loss
 * line, and each out-of-order or duplicate message, to the report with a receive time stamp and to
 * the log with the stamp and the feed name. GapDelayedPrinter runs a worker on an injected clock;
 * the test moves a ManualClock one worker pass at a time. The worker holds each gap, takes late
 * numbers into it, drops gaps they fill, and prints the rest when due or when the printer is
 * destroyed. FailingClock cases check that a clock error ends the process with its error line.
 */
#include "src/message_handlers/gap_delayed_printer.h"
#include "src/message_handlers/gap_printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "support/manual_clock.h"
#include "support/report_outputs.h"

namespace {

using boost::posix_time::ptime;
namespace pt = boost::posix_time;

// Microseconds from 10:11:12 on 2024-01-02; At(-1) is 10:11:11.999999.
ptime At(int micros)
{
    return ptime(boost::gregorian::date(2024, 1, 2),
        pt::hours(10) + pt::minutes(11) + pt::seconds(12) + pt::microseconds(micros));
}

// Sending times are fixed; the size counts the numbers strictly between the ends, so (3, 9) has 5.
Gap MakeGap(uint64_t begin, uint64_t end, ptime receive)
{
    Gap gap;
    gap.receiveTime_ = receive;
    gap.beginSendingTime_ = "2024-01-02 10:11:12.002";
    gap.endSendingTime_ = "2024-01-02 10:11:12.005";
    gap.beginSeqNum_ = begin;
    gap.endSeqNum_ = end;
    gap.size_ = end - begin - 1;
    return gap;
}

using Outputs = testfast::ReportOutputs;

TEST(GapText, ListsLateNumbersEachFollowedBySeparator)
{
    Gap gap = MakeGap(3, 9, At(0));
    std::ostringstream plain;
    plain << gap;
    EXPECT_EQ(plain.str(), "Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.005], Gap: (3, 9), Gap size: 5");
    // Each late number lowers the size by one, 5 to 3, and is listed after sorting with a trailing
    // separator.
    gap.Add(7);
    gap.Add(5);
    gap.SortOutOfOrderSeqNums();
    std::ostringstream late;
    late << gap;
    EXPECT_EQ(late.str(),
        "Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.005], Gap: (3, 9), Gap size: 3, "
        "Out-Of-Order SeqNums: 5, 7, ");
}

TEST(GapPrinter, WritesGapWithOverallLineToReportAndLog)
{
    Outputs out;
    GapPrinter printer("feedA", out.writer, out.logger);
    // 2 lost of 3 + 2 gives 40 %; the log line adds the feed name after the stamp.
    printer.OnGap(MakeGap(2, 5, At(345678)), 3);
    EXPECT_EQ(out.report.str(),
        R"(2024-Jan-02 10:11:12.345678: Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.005], Gap: (2, 5), Gap size: 2
Overall: received=3, lost=2, packet loss=40.00000 %
)");
    EXPECT_EQ(out.log.str(),
        R"(2024-Jan-02 10:11:12.345678: feedA, Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.005], Gap: (2, 5), Gap size: 2
Overall: received=3, lost=2, packet loss=40.00000 %
)");
}

TEST(GapPrinter, LossAccumulatesOverGapsAndWholeSecondsHaveNoFraction)
{
    Outputs out;
    GapPrinter printer("f", out.writer, out.logger);
    // 10 / (990 + 10) = 1.00000 %, then 11 / (1000 + 11) = 1.08803 %; At(0) prints no fraction of
    // a second.
    printer.OnGap(MakeGap(0, 11, At(0)), 990);
    printer.OnGap(MakeGap(20, 22, At(0)), 1000);
    EXPECT_EQ(out.report.str(),
        R"(2024-Jan-02 10:11:12: Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.005], Gap: (0, 11), Gap size: 10
Overall: received=990, lost=10, packet loss=1.00000 %
2024-Jan-02 10:11:12: Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.005], Gap: (20, 22), Gap size: 1
Overall: received=1000, lost=11, packet loss=1.08803 %
)");
}

TEST(GapPrinter, SortsLateNumbersOfTheGap)
{
    Outputs out;
    GapPrinter printer("f", out.writer, out.logger);
    Gap gap = MakeGap(3, 9, At(1));
    gap.Add(7);
    gap.Add(5);
    // The printer sorts 7, 5 itself; the test does not call SortOutOfOrderSeqNums.
    printer.OnGap(gap, 10);
    EXPECT_NE(out.report.str().find("Gap size: 3, Out-Of-Order SeqNums: 5, 7, \nOverall: received=10, lost=3"),
        std::string::npos)
        << out.report.str();
}

TEST(GapPrinter, OutOfOrderAndDuplicateLines)
{
    Outputs out;
    GapPrinter printer("feedB", out.writer, out.logger);
    printer.OnOutOfOrder(At(1), "2024-01-02 10:11:12.003", 5, 3);
    printer.OnDuplicate(At(2), "2024-01-02 10:11:12.004", 3, 2);
    EXPECT_EQ(out.report.str(),
        "2024-Jan-02 10:11:12.000001: SendingTime: 2024-01-02 10:11:12.003, Incorrect message order: (prev. "
        "MsgSeqNum=5, 3)\n"
        "2024-Jan-02 10:11:12.000002: SendingTime: 2024-01-02 10:11:12.004, Message duplicate: (prev. MsgSeqNum=3, "
        "2)\n");
    EXPECT_EQ(out.log.str(),
        "2024-Jan-02 10:11:12.000001: feedB, SendingTime: 2024-01-02 10:11:12.003, Incorrect message order: (prev. "
        "MsgSeqNum=5, 3)\n"
        "2024-Jan-02 10:11:12.000002: feedB, SendingTime: 2024-01-02 10:11:12.004, Message duplicate: (prev. "
        "MsgSeqNum=3, 2)\n");
}

// The delayed printer's worker on a clock that the test moves: the worker's first pass
// runs at construction, then one pass per step.
struct DelayedRun
{
    testfast::ManualClock clock { At(0) };
    Outputs out;
    std::unique_ptr<GapDelayedPrinter> printer;

    DelayedRun()
        : printer(std::make_unique<GapDelayedPrinter>("f", out.writer, out.logger, clock))
    {
        // The constructor waits until the worker has finished its first pass and is sleeping on
        // the clock.
        EXPECT_TRUE(clock.WaitForSleeps(1));
    }
    // Moves the clock on to the worker's next pass.
    void Step(pt::time_duration by) { ASSERT_TRUE(clock.Step(by)) << "the worker did not come back to its sleep"; }
};

TEST(GapDelayedPrinter, HoldsEachGapForItsHoldThenPrintsWhatLateNumbersLeft)
{
    DelayedRun run;
    // Traced: 7, 5, 7 and later 6 fall in (3, 9), leaving size 2; 2 lies outside and the duplicate
    // 4 is not taken. Loss uses the latest count 14: 2 / 16 = 12.5 %, then 3 / 17 = 17.64706 %.
    run.printer->OnGap(MakeGap(3, 9, At(-1)), 12);
    run.printer->OnOutOfOrder(At(0), "", 9, 7);
    run.printer->OnOutOfOrder(At(0), "", 9, 5);
    run.printer->OnOutOfOrder(At(0), "", 9, 7); // the same late number counts once
    run.printer->OnOutOfOrder(At(0), "", 9, 2); // outside the gap
    run.printer->OnDuplicate(At(0), "", 9, 4);
    run.printer->OnGap(MakeGap(20, 22, At(0)), 14);
    run.printer->OnOutOfOrder(At(0), "", 22, 6); // the earlier gap's hold has not ended
    run.Step(pt::milliseconds(200));
    EXPECT_EQ(run.out.Report(), "");
    // 300 ms on: only the gap received before that is due
    run.Step(pt::milliseconds(100));
    const char* const first = "2024-Jan-02 10:11:11.999999: Period: [2024-01-02 10:11:12.002, 2024-01-02 "
                              "10:11:12.005], Gap: (3, 9), Gap size: 2, Out-Of-Order SeqNums: 5, 6, 7, \n"
                              "Overall: received=14, lost=2, packet loss=12.50000 %\n";
    EXPECT_EQ(run.out.Report(), first);
    run.Step(pt::milliseconds(100));
    EXPECT_EQ(run.out.Report(),
        std::string(first)
            + "2024-Jan-02 10:11:12: Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.005], Gap: (20, 22), Gap "
              "size: 1\nOverall: received=14, lost=3, packet loss=17.64706 %\n");
    // out-of-order and duplicate messages write nothing of their own
    EXPECT_EQ(run.out.Log().find("Incorrect"), std::string::npos);
    EXPECT_EQ(run.out.Log().find("duplicate"), std::string::npos);
}

TEST(GapDelayedPrinter, FilledGapIsDroppedAndAddsNoLoss)
{
    DelayedRun run;
    // 4 fills (3, 5), so the gap is dropped without adding loss; the later gap's loss is only 1 /
    // (9 + 1).
    run.printer->OnGap(MakeGap(3, 5, At(0)), 4);
    run.printer->OnOutOfOrder(At(0), "", 5, 4);
    run.Step(pt::milliseconds(400));
    EXPECT_EQ(run.out.Report(), "");
    run.printer->OnGap(MakeGap(10, 12, At(400000)), 9);
    run.Step(pt::milliseconds(400));
    EXPECT_NE(run.out.Report().find("Overall: received=9, lost=1, packet loss=10.00000 %"), std::string::npos)
        << run.out.Report();
}

TEST(GapDelayedPrinter, GapsStillHeldArePrintedWhenDestroyed)
{
    DelayedRun run;
    run.printer->OnGap(MakeGap(3, 6, At(0)), 7);
    run.printer->OnGap(MakeGap(10, 12, At(0)), 8); // same receive time: kept in arrival order
    run.printer->OnOutOfOrder(At(0), "", 12, 4);
    run.printer->OnGap(MakeGap(20, 22, At(0)), 9);
    run.printer->OnOutOfOrder(At(0), "", 22, 21); // fills the last gap
    // the worker sleeps on a clock that never moves: only the destructor can print them
    run.printer.reset();
    const std::string report = run.out.Report();
    const size_t first = report.find("Gap: (3, 6), Gap size: 1, Out-Of-Order SeqNums: 4, ");
    const size_t second = report.find("Gap: (10, 12), Gap size: 1\n");
    ASSERT_NE(first, std::string::npos) << report;
    ASSERT_NE(second, std::string::npos) << report;
    EXPECT_LT(first, second);
    EXPECT_EQ(report.find("(20, 22)"), std::string::npos);
    // the received count is the one handed over with the latest gap
    EXPECT_NE(report.find("Overall: received=9, lost=2,"), std::string::npos) << report;
}

class GapDelayedPrinterFailure : public testing::TestWithParam<testfast::ClockFailure>
{};

TEST_P(GapDelayedPrinterFailure, EndsTheProcessWithItsErrorLine)
{
    // The threadsafe style re-runs the test in a new process, because the printer starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const testfast::ClockFailure& c = GetParam();
    // The failing clock makes the worker exit with code 1 and a standard error line matching
    // c.line.
    EXPECT_EXIT(
        {
            testfast::FailingClock clock(c.standard);
            Outputs out;
            GapDelayedPrinter printer("f", out.writer, out.logger, clock);
            // only reached when the worker did not end the process
            std::this_thread::sleep_for(std::chrono::seconds(30));
        },
        testing::ExitedWithCode(1), c.line);
}

INSTANTIATE_TEST_SUITE_P(Thrown, GapDelayedPrinterFailure,
    testing::ValuesIn(testfast::ClockFailures("GapDelayedPrinter")),
    [](const testing::TestParamInfo<testfast::ClockFailure>& info) { return info.param.name; });

} // namespace
