#pragma once
// Clocks and the date-time texts of log-file and run-directory names.
#include "src/thread_pool.h"
#include "src/threadsafe_queue.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <ctime>
#include <string>

namespace utils {

// Monotonic clock in microseconds: receive times and durations.
int64_t timestamp_mcs();

// Local time of the given second as yyyy-mm-ddThhmmss.
std::string CurrentDatetime(std::time_t when);
// Local time of the current second as yyyy-mm-ddThhmmss.
std::string CurrentDatetime();

// Inserts "_" and the date-time text before the extension of the file name's last path
// component, or appends them and ".log" when that component has no '.'.
std::string MakeLogFileName(const std::string& name, const std::string& datetime);
// The same with the current local time.
std::string MakeLogFileName(const std::string& name);

} // namespace utils

// Name of a run directory for the given local time: yyyy-mm-ddThh_mi, or yyyy-mm-ddThh_mi_ss
// when withoutSeconds is false.
std::string CurrentTime(const boost::posix_time::ptime& localTime, bool withoutSeconds);
// The same for the current local time.
std::string CurrentTime(bool withoutSeconds);
