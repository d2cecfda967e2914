/*
 * Starts the built program as a child process, with standard output and standard error redirected
 * to files in a temporary folder and standard input read from /dev/null. While it runs, output,
 * errors and waitForOutput read those files. wait polls for the exit, kills the program on a
 * time-out and marks it collected; the destructor kills and reaps any child still there.
 * runBrenwick chains construction and wait for one-shot runs.
 */
#include "support/run_program.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace testfast {

RunningBrenwick::RunningBrenwick(const std::vector<std::string>& args, const std::string& cwd, size_t memoryCap)
{
    const std::string outPath = io_.file("stdout");
    const std::string errPath = io_.file("stderr");
    // Everything the child needs is made before the fork: a child of a threaded process may
    // hang on the allocator's lock if it allocates.
    std::string bin = BRENWICK_BINARY;
    // Writable copies give execv the char* pointers it needs; they and argv stay alive until exec
    // replaces the child.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    argv.push_back(bin.data());
    for (auto& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        // Distinct exit codes tell setup failures apart in ProgramResult.status: 126 for chdir,
        // 125 for the limits and 127 for exec.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
            ::_exit(126);
        }
        if (memoryCap != 0) {
            // The default stack size of new threads follows the stack limit.
            const rlimit stack { 1 << 20, 1 << 20 };
            // Soft and hard limits are equal, so the program cannot raise them.
            const rlimit data { memoryCap, memoryCap };
            if (::setrlimit(RLIMIT_STACK, &stack) != 0 || ::setrlimit(RLIMIT_DATA, &data) != 0) {
                ::_exit(125);
            }
        }
        ::execv(bin.c_str(), argv.data());
        ::_exit(127);
    }
}

RunningBrenwick::~RunningBrenwick()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void RunningBrenwick::signal(int signum)
{
    if (pid_ > 0) {
        ::kill(pid_, signum);
    }
}

bool RunningBrenwick::running() const
{
    if (pid_ <= 0) {
        return false;
    }
    siginfo_t info {};
    // WNOWAIT only peeks: an exited child stays to be reaped by wait, and si_pid stays 0 while
    // nothing has exited.
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

std::string RunningBrenwick::output() const
{
    return readFile(io_.file("stdout"));
}

std::string RunningBrenwick::errors() const
{
    return readFile(io_.file("stderr"));
}

bool RunningBrenwick::waitForOutput(const std::string& text, int timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // The whole file is reread every 5 ms, so the text may be found even when it arrived over
    // several writes.
    while (output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

ProgramResult RunningBrenwick::wait(int timeoutSeconds)
{
    if (pid_ <= 0) {
        throw std::logic_error("the program has already been waited for");
    }
    ProgramResult r;
    int wstatus = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (true) {
        pid_t w = ::waitpid(pid_, &wstatus, WNOHANG);
        if (w == pid_) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // With pid_ at -1, the destructor kills nothing, and a second wait throws.
    pid_ = -1;
    // A killed program reports 128 plus the signal: 137 after the time-out's SIGKILL, which is 9.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = readFile(io_.file("stdout"));
    r.err = readFile(io_.file("stderr"));
    return r;
}

ProgramResult runBrenwick(
    const std::vector<std::string>& args, const std::string& cwd, int timeoutSeconds, size_t memoryCap)
{
    // The temporary is waited for before its destructor runs, and the destructor then finds
    // nothing to kill.
    return RunningBrenwick(args, cwd, memoryCap).wait(timeoutSeconds);
}

} // namespace testfast
