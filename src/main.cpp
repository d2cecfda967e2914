// Entry point: stop handling, process logger, command line, log file, then the mode's run.
#include "Fast/Common/StandardError.h"
#include "src/brenwick.h"
#include "src/brenwick_config.h"
#include "src/brenwick_options.h"
#include "src/log/lock_logger.h"
#include "src/platform.h"
#include "src/recovery/recovery_client.h"
#include "src/scheduler.h"
#include "src/utils.h"

#include <boost/system/system_error.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace {

// The process-wide stop source: every part of a run that must stop shares its stop state.
std::stop_source gExitToken;

// Standard output under one lock: the process logger until a log file is opened, and the
// stop lines, which go there always, so that no line is cut by another.
Log::LockLogger gConsole(std::cout, false);

// Where the stop line goes: standard output, unless that carries a recovery's replies.
std::atomic<std::ostream*> gStopLineStream { &std::cout };

// Set under gConsole's lock when the run writes its last line ("Stopped", "Recovery
// finished"): stop requests that come while the process ends print nothing after it.
bool gLastLineWritten = false;

// Runs on the stop-request thread, never in signal context.
const std::function<void()> gExitCallback = [] {
    {
        std::lock_guard lock(gConsole);
        if (!gLastLineWritten) {
            Fast::Common::writeLine(*gStopLineStream.load(), "Try to stop...");
        }
    }
    gExitToken.request_stop();
};

// Copies nothing: the failure may be lack of memory.
void LogError(Log::LockLogger& logger, std::string_view prefix, std::string_view text)
{
    std::lock_guard lock(logger);
    logger << Log::Error << prefix << text << std::endl;
}

// From here on Info lines go only to the file, Error lines to standard error and the file.
std::unique_ptr<Log::LockLogger> OpenLogFile(const BrenwickConfig& config, std::unique_ptr<std::ofstream>& logFile)
{
    const std::string name = config.add_log_creation_time_ ? utils::MakeLogFileName(config.log_file_)
                                                           : config.log_file_;
    logFile = std::make_unique<std::ofstream>(name, std::ios::out | std::ios::trunc);
    if (!logFile->is_open()) {
        throw std::invalid_argument("Can't open log file: " + name);
    }
    auto fileLogger = std::make_unique<Log::LockLogger>(*logFile, false);
    fileLogger->SetRepeatErrorFlag(true);
    return fileLogger;
}

// Straight to standard output, also when a log file is open, but under its lock: without a
// log file the statistics thread may still be writing a line there.
void PrintStopped()
{
    std::lock_guard lock(gConsole);
    std::cout << "Stopped" << std::endl;
    gLastLineWritten = true;
}

// The last line of a run that ends without "Stopped", through the process logger (standard
// output or the log file); a stop line may come before it, never after.
void LogLastLine(Log::LockLogger& logger, const std::string& text)
{
    {
        std::lock_guard lock(gConsole);
        gLastLineWritten = true;
    }
    std::lock_guard lock(logger);
    logger << Log::Info << text << std::endl;
}

// The main thread reacts to a stop request here only.
void WaitForStopRequest()
{
    while (!gExitToken.stop_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// One recovery request on the main thread. A failed request leaves as an exception (status 1);
// a stop request ends it at once (status 0).
int RunTcpRecovery(const BrenwickConfig& config, Log::LockLogger& logger)
{
    const TcpRecoveryConfig& tcp = config.tcp_recovery_config_;
    // The replies are written to standard output: a stop line among them would corrupt them.
    gStopLineStream = &std::cerr;
    RecoveryClient client(config, logger);
    client.SetStopToken(gExitToken);
    client.Request(tcp.beginSeqNo_, tcp.endSeqNo_, tcp.isMsgDecode_);
    return 0;
}

// One orchestrator: a file is decoded inside Run; with periodic recovery the run lasts until
// every restorer has finished; a live run lasts until a stop request.
int RunOrchestrator(const BrenwickConfig& config, Log::LockLogger& logger)
{
    auto brenwick = std::make_unique<Brenwick>(config, logger);
    brenwick->SetReceiveBufSize(config.multicast_config_.receiveBufSize_);
    brenwick->SetStopToken(gExitToken);
    brenwick->Run();
    if (config.quendal_flags_.add_recovery) {
        {
            std::lock_guard lock(logger);
            logger << Log::Info << "Wait recovery finish..." << std::endl;
        }
        brenwick->WaitRecoveryCompleters();
        // The checks still queued run (for about a second after a stop request) before
        // recovery counts as finished.
        brenwick->Stop();
        LogLastLine(logger, "Recovery finished");
        return 0;
    }
    if (config.quendal_flags_.from_file) {
        return 0;
    }
    WaitForStopRequest();
    brenwick->Stop();
    PrintStopped();
    return 0;
}

// A live run with a daily restart: the scheduler owns the orchestrators until a stop request.
// A failure of its worker requests the stop as well and is final once the worker is joined:
// the run then ends with status 1 and without "Stopped", its files already closed.
int RunScheduled(const BrenwickConfig& config, Log::LockLogger& logger)
{
    auto scheduler = std::make_unique<Scheduler>(config, logger);
    scheduler->SetStopToken(gExitToken);
    scheduler->Run(config.multicast_config_.receiveBufSize_);
    WaitForStopRequest();
    scheduler->Stop();
    if (scheduler->Failed()) {
        return 1;
    }
    PrintStopped();
    scheduler.reset();
    return 0;
}

int Dispatch(const BrenwickConfig& config, Log::LockLogger& logger)
{
    if (config.mode_ == tcp_recovery) {
        return RunTcpRecovery(config, logger);
    }
    const BrenwickFlags& flags = config.quendal_flags_;
    if (flags.add_recovery || flags.from_file || config.sRestartTime_ == "no_restart") {
        return RunOrchestrator(config, logger);
    }
    return RunScheduled(config, logger);
}

} // namespace

int main(int argc, char** argv)
{
    // First, before any other thread exists: the stop signals are taken by a thread of their own.
    std::optional<platform::StopRequestHandler> stopHandler;
    try {
        stopHandler.emplace(gExitCallback);
    } catch (const platform::StopHandlerError& e) {
        Fast::Common::writeErrorLine(e.what());
        return 1;
    }

    std::unique_ptr<std::ofstream> logFile;
    std::unique_ptr<Log::LockLogger> fileLogger;
    Log::LockLogger* logger = &gConsole;
    BrenwickConfig config;
    // A failure that reaches this point ends the run: a supervisor must see status 1.
    try {
        if (!ReadQuendalConfig(config, argc, argv)) {
            return 1;
        }
        if (!config.log_file_.empty()) {
            fileLogger = OpenLogFile(config, logFile);
            logger = fileLogger.get();
        }
        return Dispatch(config, *logger);
    } catch (const boost::system::system_error& e) {
        LogError(*logger, "boost::system::system_error: ", e.what());
    } catch (const std::exception& e) {
        LogError(*logger, "std::exception: ", e.what());
    } catch (...) {
        LogError(*logger, "unexpected exception", "");
    }
    return 1;
}
