#pragma once
// What a recovery check of one feed group compares: its recovery output with the decoded
// output of its incremental connections (only the first is read).
#include <string>
#include <vector>

namespace Actions {

struct RecoveryActionConfig
{
    std::string tcp_recovery_file;
    std::vector<std::string> incremental_files;
};

} // namespace Actions
