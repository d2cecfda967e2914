#pragma once
// What a recovery check of one feed group compares: its recovery output with the decoded
// output of its incremental connections (only the first is read).
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Actions {

class RecoveryCheckProgress;

struct RecoveryActionConfig
{
    std::string tcp_recovery_file;
    std::vector<std::string> incremental_files;
    // Returns once the first incremental file holds every record received before the call:
    // the live output holds records back for a while. Empty: the file is always current.
    std::function<void()> await_incremental;
    // Where the group's earlier checks stopped reading the two files, shared by its checks.
    // Empty: every check reads both files from their first byte.
    std::shared_ptr<RecoveryCheckProgress> progress;
};

} // namespace Actions
