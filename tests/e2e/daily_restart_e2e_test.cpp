// Live runs with a daily restart time, run by the scheduler's worker.
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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

} // namespace
