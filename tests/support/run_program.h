#pragma once
// Runs the built brenwick program with arguments and collects what it printed and its status.
#include "support/temp_dir.h"

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace testfast {

struct ProgramResult
{
    int status = -1; // exit status, or 128 + signal number
    std::string out; // standard output
    std::string err; // standard error
};

// Runs BRENWICK_BINARY with args in working folder cwd (empty: the current one). A memoryCap
// other than 0 caps the program's data (heap and thread stacks) at that many bytes, with
// thread stacks of 1 MiB, so that the cap does not depend on how many threads the machine's
// cores make. No sanitizer's runtime starts under such a cap.
ProgramResult runBrenwick(
    const std::vector<std::string>& args, const std::string& cwd = {}, int timeoutSeconds = 60, size_t memoryCap = 0);

// The built program running in the background, for tests that act on it while it runs.
// Killed, if still running, when the object goes.
class RunningBrenwick
{
public:
    explicit RunningBrenwick(const std::vector<std::string>& args, const std::string& cwd = {}, size_t memoryCap = 0);
    ~RunningBrenwick();
    RunningBrenwick(const RunningBrenwick&) = delete;
    RunningBrenwick& operator=(const RunningBrenwick&) = delete;

    void signal(int signum);
    // True until the program has ended; it is left for wait to collect.
    bool running() const;
    // Standard output and standard error so far.
    std::string output() const;
    std::string errors() const;
    // Waits until standard output holds text; false when it does not within the time.
    bool waitForOutput(const std::string& text, int timeoutSeconds = 10);
    // Waits for the end (killing the program after the time) and collects its result.
    ProgramResult wait(int timeoutSeconds = 60);

private:
    TempDir io_;
    pid_t pid_ = -1;
};

} // namespace testfast
