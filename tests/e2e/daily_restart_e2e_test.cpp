// Live runs with a daily restart time, run by the scheduler's worker.
#include "src/utils.h"
#include "support/live_feed.h"
#include "support/live_run.h"
#include "support/net_namespace.h"
#include "support/orderly_stop.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <csignal>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace pt = boost::posix_time;
using testfast::PacedSender;
using testfast::RunningBrenwick;
using namespace testfast::live;

class FirstRunCannotBeBuilt : public ::testing::TestWithParam<std::vector<std::string>>
{};

// The worker's failure ends the run through main: status 1, no "Stopped", the reason last.
TEST_P(FirstRunCannotBeBuilt, EndsWithTheWorkersErrorLineAndStatusOne)
{
    testfast::TempDir dir;
    std::vector<std::string> args = GetParam();
    args.insert(args.end(), { "--restart_time", "00:00:00", "--config", "missing.xml" });
    const auto r = testfast::runBrenwick(args, dir.path().string(), 30);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("Stopped"), std::string::npos) << r.out;
    const std::string prefix = "Exception in Scheduler::WorkThread: ";
    const auto last = r.err.rfind(prefix);
    ASSERT_NE(last, std::string::npos) << r.err;
    EXPECT_TRUE(last == 0 || r.err[last - 1] == '\n') << r.err;
    EXPECT_EQ(r.err.find('\n', last), r.err.size() - 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Modes, FirstRunCannotBeBuilt,
    ::testing::Values(std::vector<std::string> { "decode" }, std::vector<std::string> { "dump", "-z" },
        std::vector<std::string> { "analyse", "--gaps" }),
    [](const auto& info) { return info.param.front(); });

// Every run starts its statistics with this line, after the run before it has printed its last.
const char* const kRunStart = "Format: local time: ";

// Where the statistics of the run-th run (from 0) begin in the program's output; npos before.
size_t RunStart(const std::string& output, int run)
{
    size_t at = output.find(kRunStart);
    for (; run > 0 && at != std::string::npos; --run) {
        at = output.find(kRunStart, at + 1);
    }
    return at;
}

// The packets count of that run's own statistics lines: each run counts from 0.
uint64_t RunCount(const std::string& output, int run)
{
    const size_t begin = RunStart(output, run);
    if (begin == std::string::npos) {
        return 0;
    }
    const size_t end = RunStart(output, run + 1);
    return testfast::StatisticsCount(output.substr(begin, end == std::string::npos ? end : end - begin));
}

pt::ptime Now()
{
    return pt::microsec_clock::local_time();
}

std::string RunName(const pt::ptime& localTime)
{
    return CurrentTime(localTime, false);
}

// Live dump runs under the scheduler, in a network of the test's own; the restart time is
// read from the local clock, a few seconds ahead.
class ScheduledDump : public LiveRun
{
protected:
    void SetUp() override
    {
        LiveRun::SetUp();
        WriteConfig({ FutGroup() });
    }

    // The program, once its first run has joined and receives; null after a failure.
    std::unique_ptr<RunningBrenwick> Start(const std::string& restartTime, bool gzip)
    {
        std::vector<std::string> extra { "--restart_time", restartTime };
        if (gzip) {
            extra.push_back("--with_gzip");
        }
        auto program = LiveRun::Start(Args("dump", extra));
        if (program->output().find(kRunStart) == std::string::npos) {
            return nullptr; // LiveRun::Start has reported it
        }
        return program;
    }

    // Starts a run whose restart (restart_) comes a few seconds later plus fraction, calls
    // prepare and has the first run take every datagram of firstRun, all before the restart.
    // A machine too slow for that lead gets a longer one: the test takes longer, never a
    // wrong turn. Null after a failure.
    std::unique_ptr<RunningBrenwick> StartAhead(bool gzip, pt::time_duration fraction,
        const std::vector<std::string>& firstRun, const std::function<void()>& prepare = {})
    {
        // Few enough datagrams that the sender never waits for a confirmation.
        EXPECT_LE(firstRun.size(), testfast::Pace {}.window - testfast::Pace {}.burst);
        for (const int lead : { 4, 12, 36 }) {
            const pt::ptime now = Now();
            restart_ = pt::ptime(now.date(), pt::seconds(now.time_of_day().total_seconds())) + pt::seconds(lead)
                + fraction;
            auto program = Start(pt::to_simple_string(restart_.time_of_day()), gzip);
            if (!program) {
                return nullptr;
            }
            if (prepare) {
                prepare();
            }
            PacedSender sender({}, [&program] { return RunCount(program->output(), 0); });
            sender.sendAll(kGroupA, kPortA, firstRun);
            std::string out;
            // Taken by the first run, unless the restart came first.
            if (!testfast::WaitUntil(
                    [&] {
                        out = program->output();
                        return RunCount(out, 0) >= firstRun.size() || RunStart(out, 1) != std::string::npos
                            || !program->errors().empty();
                    },
                    60)) {
                ADD_FAILURE() << "the first run took " << RunCount(out, 0) << " of " << firstRun.size() << "\n" << out;
                return nullptr;
            }
            const bool beforeRestart = Now() < restart_;
            // The first run's directory must be named before the second's can be.
            const auto runs = Runs();
            if (beforeRestart && RunCount(out, 0) >= firstRun.size() && !runs.empty()
                && runs.front() < RunName(restart_)) {
                return program;
            }
            program->signal(SIGTERM);
            program->wait(60);
            fs::remove_all(dir_.path() / "dump");
        }
        ADD_FAILURE() << "no first run took its datagrams before its restart";
        return nullptr;
    }

    // Sends the datagrams to the run-th run and waits until it has taken them all.
    static void SendToRun(RunningBrenwick& program, int run, const std::vector<std::string>& datagrams)
    {
        PacedSender sender({}, [&program, run] { return RunCount(program.output(), run); });
        sender.sendAll(kGroupA, kPortA, datagrams);
        ASSERT_TRUE(sender.waitConfirmed(datagrams.size()));
    }

    // The run directories, oldest first.
    std::vector<std::string> Runs() const { return Entries(dir_.path() / "dump"); }

    std::string DumpFile(const std::string& run, bool gzip) const
    {
        return dir_.file("dump/" + run + "/FUT_T_5/" + kFileA + (gzip ? ".gz" : ".dump"));
    }

    // The datagrams in the run's dump file, which must be complete.
    std::string Recorded(const std::string& run, bool gzip) const
    {
        const std::string file = DumpFile(run, gzip);
        if (!gzip) {
            return testfast::readFile(file);
        }
        EXPECT_NO_THROW(testfast::runCommand("gzip -t '" + file + "'"));
        std::string unpacked;
        EXPECT_NO_THROW(unpacked = testfast::commandOutput("gzip -dc '" + file + "'"));
        return unpacked;
    }

    pt::ptime restart_;
};

struct RotationCase
{
    const char* name;
    bool gzip;
    int fractionMs; // of the restart time, after its seconds
    friend void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.name; }
};

class Rotation : public ScheduledDump, public ::testing::WithParamInterface<RotationCase>
{};

TEST_P(Rotation, RecordsWhatCameBeforeTheRestartInTheFirstRunAndTheRestInTheSecond)
{
    const RotationCase& c = GetParam();
    const auto all = testfast::SampleDatagrams(300);
    const std::vector<std::string> before(all.begin(), all.begin() + 120);
    const std::vector<std::string> after(all.begin() + 120, all.end());
    auto program = StartAhead(c.gzip, pt::milliseconds(c.fractionMs), before);
    ASSERT_TRUE(program);

    // A dump file is made once its receiver has joined: from then on the second run gets all.
    std::vector<std::string> runs;
    ASSERT_TRUE(testfast::WaitUntil(
        [&] {
            runs = Runs();
            return runs.size() == 2 && fs::exists(DumpFile(runs[1], c.gzip));
        },
        60))
        << program->output() << program->errors();
    const pt::ptime seen = Now();
    ASSERT_NO_FATAL_FAILURE(SendToRun(*program, 1, after));
    program->signal(SIGTERM);
    testfast::ExpectOrderlyStop(program->wait(60));

    EXPECT_EQ(Runs(), runs);
    // Named after the moment of the rebuild.
    EXPECT_LE(RunName(restart_), runs[1]);
    EXPECT_GE(RunName(seen), runs[1]);
    EXPECT_TRUE(Recorded(runs[0], c.gzip) == testfast::Concatenated(before)) << "the first run's recording differs";
    EXPECT_TRUE(Recorded(runs[1], c.gzip) == testfast::Concatenated(after)) << "the second run's recording differs";
}

INSTANTIATE_TEST_SUITE_P(Layouts, Rotation,
    ::testing::Values(RotationCase { "Dump", false, 0 }, RotationCase { "GzipAtAFractionOfASecond", true, 250 }),
    [](const auto& info) { return std::string(info.param.name); });

class FailingRebuild : public ScheduledDump, public ::testing::WithParamInterface<bool>
{};

TEST_P(FailingRebuild, EndsWithStatusOneAndTheFirstRunsFilesComplete)
{
    const bool gzip = GetParam();
    const auto datagrams = testfast::SampleDatagrams(150);
    // Every name the rebuild may give its run directory, from the restart moment on.
    std::set<std::string> taken;
    const auto takeNames = [&] {
        taken.clear();
        for (int s = 0; s <= 60; ++s) {
            const std::string name = RunName(restart_ + pt::seconds(s));
            fs::create_directories(dir_.path() / "dump" / name);
            taken.insert(name);
        }
    };
    auto program = StartAhead(gzip, {}, datagrams, takeNames);
    ASSERT_TRUE(program);

    const auto r = program->wait(60);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("Stopped"), std::string::npos) << r.out;
    std::smatch refused;
    ASSERT_TRUE(std::regex_match(
        r.err, refused, std::regex(R"(Exception in Scheduler::WorkThread: Directory already exists: dump/(\S+)\n)")))
        << r.err;
    EXPECT_EQ(taken.count(refused[1].str()), 1u) << refused[1];
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), taken.size() + 1);
    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_TRUE(fs::is_empty(dir_.path() / "dump" / runs[i])) << runs[i];
    }
    EXPECT_TRUE(Recorded(runs[0], gzip) == testfast::Concatenated(datagrams)) << "the first run's recording differs";
}

INSTANTIATE_TEST_SUITE_P(Layouts, FailingRebuild, ::testing::Bool(),
    [](const auto& info) { return info.param ? std::string("Gzip") : std::string("Dump"); });

TEST_F(ScheduledDump, StopsOnRequestWhenTheRestartTimeIsNeverReached)
{
    const auto datagrams = testfast::SampleDatagrams(200);
    auto program = Start("25:00:00", true);
    ASSERT_TRUE(program);
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(fs::exists(DumpFile(runs[0], true)));
    ASSERT_NO_FATAL_FAILURE(SendToRun(*program, 0, datagrams));
    program->signal(SIGTERM);
    ASSERT_TRUE(program->waitForOutput("Stopped\n", 30));
    // Complete already when "Stopped" is shown, whether or not the process has ended yet.
    EXPECT_TRUE(Recorded(runs[0], true) == testfast::Concatenated(datagrams)) << "the recording differs";
    testfast::ExpectOrderlyStop(program->wait(60));
    EXPECT_EQ(Runs(), runs);
}

} // namespace
