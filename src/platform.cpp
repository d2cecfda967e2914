#include "src/platform.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <pthread.h>
#include <sys/stat.h>
#endif

namespace platform {

#ifdef _WIN32

namespace {

// Guards gStopAction and runs one action at a time, as the Linux signal thread does. An SRW
// lock has nothing to destroy, so an event while the process ends still finds it usable.
SRWLOCK gStopActionLock = SRWLOCK_INIT;
std::function<void()>* gStopAction = nullptr;

void SetStopAction(std::function<void()>* action)
{
    AcquireSRWLockExclusive(&gStopActionLock);
    gStopAction = action;
    ReleaseSRWLockExclusive(&gStopActionLock);
}

BOOL WINAPI ConsoleCtrlHandler(DWORD)
{
    AcquireSRWLockExclusive(&gStopActionLock);
    if (gStopAction != nullptr) {
        (*gStopAction)();
    }
    ReleaseSRWLockExclusive(&gStopActionLock);
    return TRUE;
}

} // namespace

StopRequestHandler::StopRequestHandler(std::function<void()> action)
    : action_(std::move(action))
{
    SetStopAction(&action_);
    if (!SetConsoleCtrlHandler(ConsoleCtrlHandler, TRUE)) {
        const DWORD code = GetLastError();
        SetStopAction(nullptr);
        throw StopHandlerError("ERROR: Cannot add an application-defined HandlerRoutine function,"
                               " the system error code is "
            + std::to_string(code));
    }
}

StopRequestHandler::~StopRequestHandler()
{
    // The handler stays registered and drops what comes while the process ends, as the Linux
    // build keeps the signals blocked: the default handling would end the process with a
    // failure status. An action under way ends first.
    SetStopAction(nullptr);
}

void SetBinaryStdout()
{
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

std::optional<FileIdentity> IdentityOf(const std::string&)
{
    return std::nullopt;
}

#else

namespace {

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGQUIT);
    return set;
}

} // namespace

StopRequestHandler::StopRequestHandler(std::function<void()> action)
    : action_(std::move(action))
{
    const sigset_t set = StopSignals();
    if (const int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0) {
        throw StopHandlerError("ERROR: Cannot block the stop signals, the system error code is " + std::to_string(rc));
    }
    try {
        thread_ = std::thread([this] { WaitForSignals(); });
    } catch (const std::system_error& e) {
        throw StopHandlerError(
            "ERROR: Cannot start the stop-signal thread, the system error code is " + std::to_string(e.code().value()));
    }
}

StopRequestHandler::~StopRequestHandler()
{
    // The signals stay blocked: a request that comes while the process ends is dropped
    // instead of killing it with the default action.
    closing_ = true;
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
}

void StopRequestHandler::WaitForSignals()
{
    const sigset_t set = StopSignals();
    while (true) {
        int signum = 0;
        if (sigwait(&set, &signum) != 0) {
            continue;
        }
        if (closing_) {
            return;
        }
        action_();
    }
}

void SetBinaryStdout()
{
    // Linux streams never translate line ends.
}

std::optional<FileIdentity> IdentityOf(const std::string& path)
{
    struct stat status
    {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity { static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino) };
}

#endif

} // namespace platform
