// Stop requests sent to a running program. The run reads a raw dump from a named pipe, so it
// is still running, blocked on its input, for as long as the test keeps the pipe open.
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class PipeRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : { "templates.xml", "sample.dump" }) {
            fs::copy_file(fs::path(BRENWICK_SOURCE_DIR) / "samples" / name, dir_.path() / name);
        }
        ASSERT_EQ(::mkfifo(dir_.file("live.dump").c_str(), 0600), 0);
    }

    void TearDown() override
    {
        if (pipe_ >= 0) {
            ::close(pipe_);
        }
    }

    std::vector<std::string> Args(const std::string& file) const
    {
        return { "decode", "--file", file, "--bin_dump", "--templates", "templates.xml" };
    }

    // The program opens its input only after it has set up its stop handling; opening the
    // writing end succeeds once it has.
    bool OpenPipe()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pipe_ = ::open(dir_.file("live.dump").c_str(), O_WRONLY | O_NONBLOCK);
            if (pipe_ >= 0) {
                return ::fcntl(pipe_, F_SETFL, 0) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    void WriteSampleAndClose()
    {
        const std::string bytes = testfast::readFile(dir_.file("sample.dump"));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(pipe_, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0) << errno;
            done += static_cast<std::size_t>(n);
        }
        ::close(pipe_);
        pipe_ = -1;
    }

    testfast::TempDir dir_;
    int pipe_ = -1;
};

} // namespace

class StopDuringFileRun : public PipeRun, public ::testing::WithParamInterface<int>
{};

TEST_P(StopDuringFileRun, EachRequestIsReportedAndTheFileIsStillDecodedCompletely)
{
    ASSERT_EQ(testfast::runBrenwick(Args("sample.dump"), dir_.path().string()).status, 0);

    std::vector<std::string> args = Args("live.dump");
    args.insert(args.end(), { "--log_file", "run.log" });
    testfast::RunningBrenwick program(args, dir_.path().string());
    ASSERT_TRUE(OpenPipe());
    program.signal(GetParam());
    ASSERT_TRUE(program.waitForOutput("Try to stop...\n"));
    program.signal(GetParam());
    ASSERT_TRUE(program.waitForOutput("Try to stop...\nTry to stop...\n"));
    WriteSampleAndClose();
    const auto r = program.wait();

    EXPECT_EQ(r.status, 0) << r.err;
    // The stop lines always go to standard output; the run's Info lines only to the log file.
    EXPECT_EQ(r.out, "Try to stop...\nTry to stop...\n");
    EXPECT_EQ(r.err, "");
    const std::string log = testfast::readFile(dir_.file("run.log"));
    EXPECT_NE(log.find("Format: local time: "), std::string::npos) << log;
    EXPECT_EQ(log.find("Try to stop..."), std::string::npos);
    const std::string expected = testfast::readFile(dir_.file("sample.dump.json"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(testfast::readFile(dir_.file("live.dump.json")), expected);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopDuringFileRun, ::testing::Values(SIGTERM, SIGQUIT),
    [](const auto& info) { return info.param == SIGTERM ? std::string("Term") : std::string("Quit"); });

TEST_F(PipeRun, InterruptEndsTheProgramWithoutAStopRequest)
{
    testfast::RunningBrenwick program(Args("live.dump"), dir_.path().string());
    ASSERT_TRUE(OpenPipe());
    program.signal(SIGINT);
    const auto r = program.wait();
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_EQ(r.out.find("Try to stop..."), std::string::npos);
}
