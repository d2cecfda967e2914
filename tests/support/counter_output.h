#pragma once
// A statistics counter writing into a string on a clock the test moves, so that its lines
// come when the test steps the clock and say exactly what was counted.
#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "src/log/lock_logger.h"
#include "src/message_handlers/message_counter.h"
#include "support/manual_clock.h"

namespace testfast {

struct CounterOutput
{
    // 2024-01-02 10:11:12 UTC, 13:11:12 on the clock's local time.
    static inline const boost::posix_time::ptime kStart { boost::gregorian::date(2024, 1, 2),
        boost::posix_time::time_duration(10, 11, 12) };

    ManualClock clock;
    std::ostringstream stream;
    Log::LockWriter writer { stream };
    std::shared_ptr<MessageCounter> counter;

    explicit CounterOutput(int64_t period = 1000, boost::posix_time::ptime start = kStart)
        : clock(start)
        , counter(std::make_shared<MessageCounter>(writer, period, clock))
    {}

    std::vector<std::string> Lines()
    {
        std::lock_guard<Log::LockWriter> lock(writer);
        std::vector<std::string> lines;
        std::istringstream in(stream.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Starts the counter and returns its first statistics line without the time stamp:
    // count, speed, burst, average network delay, average gate delay.
    std::string FirstNumbers()
    {
        counter->Start();
        if (!clock.WaitForSleeps(1)) {
            return "the counter wrote no first line";
        }
        const std::vector<std::string> lines = Lines();
        if (lines.size() < 2) {
            return "the counter wrote no first line";
        }
        const size_t numbers = lines[1].find(": ");
        return numbers == std::string::npos ? lines[1] : lines[1].substr(numbers + 2);
    }
};

} // namespace testfast
