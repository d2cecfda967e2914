#pragma once
// The few places where Linux and Windows differ: stop requests from the outside, binary
// standard output and what tells one file from another put under its name.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace platform {

// The stop handling could not be installed; the text is the line to show the user.
class StopHandlerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Runs the stop action each time the user asks the process to stop: SIGTERM or SIGQUIT on
// Linux, any console control event on Windows. Other signals keep their default action.
// On Linux the two signals are blocked in the constructing thread (construct it before any
// other thread starts, so that every thread inherits the mask) and taken by a thread of its
// own, so the action runs in ordinary thread context, never inside a signal handler.
// Requests that come after its destruction are dropped, so the process still ends with its own
// status.
class StopRequestHandler
{
public:
    explicit StopRequestHandler(std::function<void()> action);
    ~StopRequestHandler();

    StopRequestHandler(const StopRequestHandler&) = delete;
    StopRequestHandler& operator=(const StopRequestHandler&) = delete;

private:
    std::function<void()> action_;
#ifndef _WIN32
    void WaitForSignals();

    std::atomic<bool> closing_ { false };
    std::thread thread_;
#endif
};

// Standard output passes bytes unchanged (Windows would otherwise turn "\n" into "\r\n").
void SetBinaryStdout();

// The file now under a name: another file put there in its place has another identity.
struct FileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Empty when there is no such file, or (on Windows) when the platform tells none.
std::optional<FileIdentity> IdentityOf(const std::string& path);

} // namespace platform
