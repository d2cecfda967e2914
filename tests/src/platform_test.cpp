/*
 * Checks the platform layer's stop-signal handling and binary standard output in forked children,
 * since a signal or a change to stdout acts on the whole process. Each child writes into a pipe
 * that the parent reads. The exit status and output together show whether a signal ran the stop
 * action, how often, and in what order.
 */
#include "src/platform.h"

#include <gtest/gtest.h>

#include <ostream>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A child process that installs the stop handling, writes "ready", then waits for the stop
// like the program does: the handler prints "Try to stop..." and requests the stop, the
// child prints "Stopped" and ends with 0. Its standard output comes back through a pipe.
class StopChild
{
public:
    explicit StopChild(std::chrono::milliseconds lingerAfterStop = 0ms)
    {
        int fds[2];
        if (::pipe(fds) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        // In the child, stdout is moved onto the pipe, the handler lives only in the inner scope,
        // and _exit ends the child without running exit handlers or destructors inherited from the
        // test process.
        if (pid_ == 0) {
            ::close(fds[0]);
            ::dup2(fds[1], 1);
            std::stop_source stop;
            {
                platform::StopRequestHandler handler([&stop] {
                    std::printf("Try to stop...\n");
                    std::fflush(stdout);
                    stop.request_stop();
                });
                // ready is written only once the handler is in place, and the parent waits for it,
                // so no signal can arrive before the handler.
                std::printf("ready\n");
                std::fflush(stdout);
                while (!stop.stop_requested()) {
                    std::this_thread::sleep_for(10ms);
                }
                // The linger keeps the child alive after the stop, so a second signal still meets
                // the handler.
                std::this_thread::sleep_for(lingerAfterStop);
                std::printf("Stopped\n");
                std::fflush(stdout);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        out_ = fds[0];
        ReadUntil("ready\n");
    }

    ~StopChild()
    {
        // Wait sets pid_ to -1, so only a child that was never waited for is killed and reaped
        // here.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }

    void Send(int signum) { ::kill(pid_, signum); }

    // Reads the child's output until it contains text (or 5 s pass).
    void ReadUntil(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // Polls in 50 ms steps; end of file or a read error ends the loop early.
        while (output_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p { out_, POLLIN, 0 };
            if (::poll(&p, 1, 50) > 0) {
                char buf[256];
                const ssize_t n = ::read(out_, buf, sizeof(buf));
                if (n <= 0) {
                    break;
                }
                output_.append(buf, static_cast<std::size_t>(n));
            }
        }
    }

    // Waits for the child to end; the exit status, or 128 + the signal number.
    int Wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // No child writes this text, so reading goes on until the pipe ends, collecting all
        // remaining output.
        ReadUntil("\x04never");
        // A child killed by a signal gives 128 plus the signal number, as shells report it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string& Output() const { return output_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

} // namespace

struct StopSignalCase
{
    const char* name;
    int signum;
    // Readable, stable test names in test listings.
    friend void PrintTo(const StopSignalCase& c, std::ostream* os) { *os << c.name; }
};

class StopRequestHandlerSignals : public ::testing::TestWithParam<StopSignalCase>
{};

TEST_P(StopRequestHandlerSignals, SignalRunsTheStopActionAndTheProcessEndsInOrder)
{
    StopChild child;
    child.Send(GetParam().signum);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(child.Output(), "ready\nTry to stop...\nStopped\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopRequestHandlerSignals,
    ::testing::Values(StopSignalCase { "Term", SIGTERM }, StopSignalCase { "Quit", SIGQUIT }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StopRequestHandler, TwoRequestsPrintTwiceAndStopOnce)
{
    StopChild child(300ms);
    child.Send(SIGTERM);
    // Waiting for the first line before the second signal keeps the two requests apart.
    child.ReadUntil("Try to stop...\n");
    child.Send(SIGTERM);
    child.ReadUntil("Try to stop...\nTry to stop...\n");
    EXPECT_EQ(child.Wait(), 0);
    // The handler runs for each signal but the stop is seen once, so Stopped appears once.
    EXPECT_EQ(child.Output(), "ready\nTry to stop...\nTry to stop...\nStopped\n");
}

TEST(StopRequestHandler, InterruptKeepsItsDefaultAction)
{
    StopChild child;
    child.Send(SIGINT);
    // SIGINT is not taken over by the handler, so the child dies by it and writes nothing after
    // ready.
    EXPECT_EQ(child.Wait(), 128 + SIGINT);
    EXPECT_EQ(child.Output(), "ready\n");
}

TEST(SetBinaryStdout, BytesPassUnchanged)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The explicit length 8 keeps the embedded NUL and the bytes after it; newlines, a carriage
    // return and high bytes would show any translation.
    const std::string bytes("a\nb\r\n\0\x1a\xff", 8);
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], 1);
        platform::SetBinaryStdout();
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[64];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof(buf))) > 0) {
        got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(got, bytes);
}
