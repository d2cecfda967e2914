#pragma once
// A gap report writer and a process logger over string streams, read under the writer's lock
// because handler threads may still be writing.
#include <mutex>
#include <sstream>
#include <string>

#include "src/log/lock_logger.h"

namespace testfast {

struct ReportOutputs
{
    std::ostringstream report;
    std::ostringstream log;
    Log::LockWriter writer { report };
    Log::LockLogger logger { log, false };

    std::string Report()
    {
        std::lock_guard<Log::LockWriter> lock(writer);
        return report.str();
    }
    std::string Log()
    {
        std::lock_guard<Log::LockLogger> lock(logger);
        return log.str();
    }
};

} // namespace testfast
