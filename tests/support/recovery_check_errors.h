#pragma once
// Runs one recovery check as a task of the action pool does, and gives its Error lines.
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "src/actions/recovery_action_check.h"
#include "support/capture_stream.h"

namespace testfast {

inline std::string RecoveryCheckErrors(const Actions::RecoveryActionConfig& config, int64_t begin, int64_t end)
{
    std::ostringstream info;
    Log::LockLogger logger(info, false);
    CaptureStream err(std::cerr);
    {
        Actions::RecoveryAction action(logger);
        action.Init(config);
        action.SetRange(begin, end);
        action.Run();
    }
    return err.str();
}

} // namespace testfast
