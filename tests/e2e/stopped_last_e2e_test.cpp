// A live run stopped on request: "Stopped" is the last line of its log in every mode, also
// when the daily restart scheduler owns the run, and also when more stop signals come after it
// (a supervisor or an impatient hand) while the program ends.
#include "support/live_feed.h"
#include "support/live_run.h"
#include "support/orderly_stop.h"
#include "support/run_program.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace testfast::live;

struct LastLineCase
{
    const char* name;
    // the mode word and its options
    std::vector<std::string> mode;
    // with a restart time that is never reached: the scheduler owns the run
    bool scheduled;
    friend void PrintTo(const LastLineCase& c, std::ostream* os) { *os << c.name; }
};

class StoppedLastLine : public LiveRun, public ::testing::WithParamInterface<LastLineCase>
{
protected:
    void SetUp() override
    {
        LiveRun::SetUp();
        CopySampleTemplates();
        WriteConfig({ FutGroup() });
    }
};

TEST_P(StoppedLastLine, NothingFollowsStopped)
{
    const LastLineCase& c = GetParam();
    std::vector<std::string> extra(c.mode.begin() + 1, c.mode.end());
    if (c.scheduled) {
        extra.insert(extra.end(), { "--restart_time", "25:00:00" });
    }
    const auto args = Args(c.mode.front(), extra);
    const bool statistics = c.mode.front() != "analyse" || std::find(extra.begin(), extra.end(), "-s") != extra.end();
    if (!statistics) {
        // Gap analysis alone has no statistics, nor anything that shows when it receives.
        testfast::RunningBrenwick program(args, dir_.path().string());
        ASSERT_TRUE(program.waitForOutput("muticast source ip ", 30)) << program.output() << program.errors();
        testfast::ExpectOrderlyStop(StopAndSignalAfter(program, "\nStopped\n"));
        return;
    }
    auto program = Start(args);
    const auto datagrams = testfast::SampleDatagrams(100);
    testfast::PacedSender sender({}, Taken(*program));
    sender.sendAll(kGroupA, kPortA, datagrams);
    ASSERT_TRUE(sender.waitConfirmed(datagrams.size()));
    // The statistics keep coming, every 100 ms, until the stop.
    const size_t lines = Count(program->output(), "\n");
    ASSERT_TRUE(testfast::WaitUntil([&] { return Count(program->output(), "\n") >= lines + 3; }));
    testfast::ExpectOrderlyStop(StopAndSignalAfter(*program, "\nStopped\n"));
}

INSTANTIATE_TEST_SUITE_P(Modes, StoppedLastLine,
    ::testing::Values(LastLineCase { "Decode", { "decode", "--templates", "templates.xml" }, false },
        LastLineCase { "DecodeScheduled", { "decode", "--templates", "templates.xml" }, true },
        LastLineCase { "Dump", { "dump" }, false }, LastLineCase { "DumpScheduled", { "dump" }, true },
        LastLineCase { "Analyse", { "analyse", "--gaps", "--templates", "templates.xml" }, false },
        LastLineCase { "AnalyseScheduled", { "analyse", "--gaps", "--templates", "templates.xml" }, true },
        LastLineCase { "AnalyseWithStatistics", { "analyse", "--gaps", "-s", "--templates", "templates.xml" }, false },
        LastLineCase {
            "AnalyseWithStatisticsScheduled", { "analyse", "--gaps", "-s", "--templates", "templates.xml" }, true }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
