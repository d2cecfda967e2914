#pragma once
// Runs the built brenwick program with arguments and collects what it printed and its status.
#include <string>
#include <vector>

namespace testfast {

struct ProgramResult {
    int status = -1;   // exit status, or 128 + signal number
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs BRENWICK_BINARY with args in working folder cwd (empty: the current one).
ProgramResult runBrenwick(const std::vector<std::string>& args, const std::string& cwd = {},
    int timeoutSeconds = 60);

} // namespace testfast
