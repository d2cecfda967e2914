/*
 * Produces clock readings and local date-time text for log-file and run-directory names. Each
 * overload without a time reads the current time and passes it to the overload that takes an
 * explicit time, so formatting can be tested with a fixed time.
 */
#include "src/utils.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <chrono>

namespace utils {

int64_t timestamp_mcs()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The steady clock's epoch is unrelated to wall time, so these values are only useful as
    // differences. Integer division truncates, so 1999 ns gives 1.
    return ns.count() / 1000;
}

std::string CurrentDatetime(std::time_t when)
{
    std::tm local {};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char text[32];
    // strftime returns 0 when the text does not fit, and the result is then empty. For four-digit
    // years the format yields 17 characters, well within the buffer.
    const std::size_t size = std::strftime(text, sizeof(text), "%Y-%m-%dT%H%M%S", &local);
    return std::string(text, size);
}

std::string CurrentDatetime()
{
    return CurrentDatetime(std::time(nullptr));
}

std::string MakeLogFileName(const std::string& name, const std::string& datetime)
{
#ifdef _WIN32
    constexpr const char* separators = "/\\";
#else
    constexpr const char* separators = "/";
#endif
    const std::string stamp = "_" + datetime;
    const std::size_t lastSeparator = name.find_last_of(separators);
    const std::size_t componentStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    const std::size_t dot = name.rfind('.');
    // A dot before componentStart belongs to a directory name. For example, "logs.d/run" gives
    // "logs.d/run_<datetime>.log", while "out/feed.txt" gives "out/feed_<datetime>.txt".
    if (dot == std::string::npos || dot < componentStart) {
        return name + stamp + ".log";
    }
    std::string result = name;
    result.insert(dot, stamp);
    return result;
}

std::string MakeLogFileName(const std::string& name)
{
    return MakeLogFileName(name, CurrentDatetime());
}

} // namespace utils

std::string CurrentTime(const boost::posix_time::ptime& localTime, bool withoutSeconds)
{
    std::string text = boost::posix_time::to_iso_extended_string(localTime);
    boost::replace_all(text, ":", "_");
    // After the colons are replaced, the first 16 characters end at the minutes and the first 19
    // at the seconds. Any fractional seconds are cut off.
    return text.substr(0, withoutSeconds ? 16 : 19);
}

std::string CurrentTime(bool withoutSeconds)
{
    return CurrentTime(boost::posix_time::microsec_clock::local_time(), withoutSeconds);
}
