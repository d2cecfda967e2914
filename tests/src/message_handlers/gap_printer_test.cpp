#include "src/message_handlers/gap_delayed_printer.h"
#include "src/message_handlers/gap_printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "support/report_outputs.h"

namespace {

using boost::posix_time::ptime;
namespace pt = boost::posix_time;

ptime At(int micros)
{
    return ptime(boost::gregorian::date(2024, 1, 2),
        pt::hours(10) + pt::minutes(11) + pt::seconds(12) + pt::microseconds(micros));
}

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

TEST(GapDelayedPrinter, HoldsGapThenPrintsItWithLateNumbersSubtracted)
{
    Outputs out;
    GapDelayedPrinter printer("f", out.writer, out.logger);
    const ptime now = pt::microsec_clock::universal_time();
    printer.OnGap(MakeGap(3, 9, now), 12);
    printer.OnOutOfOrder(now, "", 9, 7);
    printer.OnOutOfOrder(now, "", 9, 5);
    printer.OnOutOfOrder(now, "", 9, 7); // the same late number counts once
    printer.OnOutOfOrder(now, "", 9, 2); // outside the gap
    printer.OnDuplicate(now, "", 9, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(out.Report(), "") << "printed before the hold ended";
    const std::string report = out.WaitForReport();
    EXPECT_NE(report.find(": Period: [2024-01-02 10:11:12.002, 2024-01-02 10:11:12.005], Gap: (3, 9), Gap size: 3, "
                          "Out-Of-Order SeqNums: 5, 7, \nOverall: received=12, lost=3, packet loss=20.00000 %\n"),
        std::string::npos)
        << report;
    EXPECT_EQ(out.Log().find("Incorrect"), std::string::npos);
}

TEST(GapDelayedPrinter, FilledGapIsDroppedAndAddsNoLoss)
{
    Outputs out;
    {
        GapDelayedPrinter printer("f", out.writer, out.logger);
        const ptime now = pt::microsec_clock::universal_time();
        printer.OnGap(MakeGap(3, 5, now), 4);
        printer.OnOutOfOrder(now, "", 5, 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_EQ(out.Report(), "");
        printer.OnGap(MakeGap(10, 12, pt::microsec_clock::universal_time()), 9);
    }
    EXPECT_NE(out.Report().find("Overall: received=9, lost=1, packet loss=10.00000 %"), std::string::npos)
        << out.Report();
}

TEST(GapDelayedPrinter, GapsStillHeldArePrintedWhenDestroyed)
{
    Outputs out;
    {
        GapDelayedPrinter printer("f", out.writer, out.logger);
        // received far in the future: only the destructor can print them
        const ptime later = pt::microsec_clock::universal_time() + pt::hours(1);
        printer.OnGap(MakeGap(3, 6, later), 7);
        printer.OnGap(MakeGap(10, 12, later), 8); // same receive time: kept in arrival order
        printer.OnOutOfOrder(later, "", 12, 4);
        printer.OnGap(MakeGap(20, 22, later), 9);
        printer.OnOutOfOrder(later, "", 22, 21); // fills the last gap
    }
    const std::string report = out.Report();
    const size_t first = report.find("Gap: (3, 6), Gap size: 1, Out-Of-Order SeqNums: 4, ");
    const size_t second = report.find("Gap: (10, 12), Gap size: 1\n");
    ASSERT_NE(first, std::string::npos) << report;
    ASSERT_NE(second, std::string::npos) << report;
    EXPECT_LT(first, second);
    EXPECT_EQ(report.find("(20, 22)"), std::string::npos);
    // the received count is the one handed over with the latest gap
    EXPECT_NE(report.find("Overall: received=9, lost=2,"), std::string::npos) << report;
}

} // namespace
