// Entry point: stop handling, process logger, command line, log file, then the mode's run.
#include "src/brenwick.h"
#include "src/brenwick_config.h"
#include "src/brenwick_options.h"
#include "src/log/lock_logger.h"
#include "src/platform.h"
#include "src/recovery/recovery_client.h"
#include "src/scheduler.h"
#include "src/utils.h"

#include <boost/system/system_error.hpp>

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
#include <thread>

namespace {

// The process-wide stop source: every part of a run that must stop shares its stop state.
std::stop_source gExitToken;

// Runs on the stop-request thread, never in signal context.
const std::function<void()> gExitCallback = [] {
    std::cout << "Try to stop..." << std::endl;
    gExitToken.request_stop();
};

using ProcessLogger = std::unique_ptr<Log::LockLogger>;

void LogError(Log::LockLogger& logger, const std::string& prefix, const std::string& text)
{
    std::lock_guard lock(logger);
    logger << Log::Error << prefix << text << std::endl;
}

// From here on Info lines go only to the file, Error lines to standard error and the file.
void OpenLogFile(const BrenwickConfig& config, ProcessLogger& logger, std::unique_ptr<std::ofstream>& logFile)
{
    const std::string name = config.add_log_creation_time_ ? utils::MakeLogFileName(config.log_file_)
                                                           : config.log_file_;
    logFile = std::make_unique<std::ofstream>(name, std::ios::out | std::ios::trunc);
    if (!logFile->is_open()) {
        throw std::invalid_argument("Can't open log file: " + name);
    }
    auto fileLogger = std::make_unique<Log::LockLogger>(*logFile, false);
    fileLogger->SetRepeatErrorFlag(true);
    logger = std::move(fileLogger);
}

// Straight to standard output, also when a log file is open, but under the logger's lock:
// the statistics thread may still be writing a line there.
void PrintStopped(Log::LockLogger& logger)
{
    std::lock_guard lock(logger);
    std::cout << "Stopped" << std::endl;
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
        std::lock_guard lock(logger);
        logger << Log::Info << "Recovery finished" << std::endl;
        return 0;
    }
    if (config.quendal_flags_.from_file) {
        return 0;
    }
    WaitForStopRequest();
    brenwick->Stop();
    PrintStopped(logger);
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
    PrintStopped(logger);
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
        std::cerr << e.what() << std::endl;
        return 1;
    }

    ProcessLogger logger = std::make_unique<Log::LockLogger>(std::cout, false);
    std::unique_ptr<std::ofstream> logFile;
    BrenwickConfig config;
    // A failure that reaches this point ends the run: a supervisor must see status 1.
    try {
        if (!ReadQuendalConfig(config, argc, argv)) {
            return 1;
        }
        if (!config.log_file_.empty()) {
            OpenLogFile(config, logger, logFile);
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
