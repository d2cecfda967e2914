#pragma once
#include <cstdint>
#include <string>

namespace Fast {
namespace Common {
// Receives the library's log requests and error reports.
class Logger
{
public:
    typedef std::uint16_t LogLevel;
    static constexpr LogLevel QF_LOG_FATAL = 0;
    static constexpr LogLevel QF_LOG_SERIOUS = 1;
    static constexpr LogLevel QF_LOG_WARNING = 2;
    static constexpr LogLevel QF_LOG_INFO = 3;
    static constexpr LogLevel QF_LOG_VERBOSE = 4;

    virtual ~Logger() = default;
    // Whether messages of this level are wanted; ask before building an expensive text.
    virtual bool wantLog(LogLevel level) = 0;
    virtual bool logMessage(LogLevel level, const std::string& logMessage) = 0;
    // Answers whether decoding may go on.
    virtual bool reportDecodingError(const std::string& errorMessage) = 0;
    // Answers whether receiving may go on.
    virtual bool reportCommunicationError(const std::string& errorMessage) = 0;
};
} // namespace Common
} // namespace Fast
