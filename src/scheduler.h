#pragma once
// Daily restart of a live run: a worker builds and runs the orchestrator and once a day, at the
// restart time, replaces it by a fresh one, whose output goes to a new run directory.
#include "src/brenwick.h"
#include "src/brenwick_config.h"
#include "src/clock.h"
#include "src/log/lock_logger.h"
#include "src/stoppable.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

// Tells, check by check, whether the daily restart is due. Each check covers the wall-clock
// window since the one before, so a restart moment is met once, also in a window that
// straddles midnight. There is at most one restart per day: a clock set back over the restart
// moment does not restart again (the new run directory would collide with the day's first),
// and a clock set forward over several restart moments restarts once.
class DailyRestart
{
public:
    // A time of day outside [00:00:00, 24:00:00) is never reached. start is the time of the
    // first check window's start; a run started after the day's restart moment counts as that
    // day's run.
    DailyRestart(boost::posix_time::time_duration timeOfDay, boost::posix_time::ptime start);

    bool Due(boost::posix_time::ptime now);

private:
    // The last restart moment strictly before when.
    boost::posix_time::ptime LatestBefore(boost::posix_time::ptime when) const;

    boost::posix_time::time_duration timeOfDay_;
    bool reachable_;
    boost::posix_time::ptime previous_;
    boost::gregorian::date lastDay_; // the day whose restart the current run stands for
};

// Runs one orchestrator at a time on a worker thread and replaces it daily. The program uses
// it over Brenwick (Scheduler below); tests give another orchestrator type and a factory.
//
// A failure of the worker (an orchestrator that cannot be built or started) releases the
// current orchestrator, so its files are flushed and closed, writes the Error line, marks the
// scheduler failed and requests stop on the stop source handed in by SetStopToken. The worker
// never ends the process itself: main, which polls that source, joins the worker and ends
// with status 1 while no other thread uses the shared objects any more.
template <typename Orchestrator>
class BasicScheduler : public Stoppable
{
public:
    using Factory = std::function<std::unique_ptr<Orchestrator>(const BrenwickConfig&, Log::LockLogger&)>;

    // Builds every run as Orchestrator(config, logger) and reads the system clock. SetStopToken
    // must come before Run: every orchestrator built gets that stop source.
    BasicScheduler(const BrenwickConfig& config, Log::LockLogger& logger);
    BasicScheduler(const BrenwickConfig& config, Log::LockLogger& logger, utils::Clock& clock, Factory factory);
    ~BasicScheduler();
    BasicScheduler(const BasicScheduler&) = delete;
    BasicScheduler& operator=(const BasicScheduler&) = delete;

    // Starts the worker and returns.
    void Run(int receiveBufSize);
    // Stops the worker, waits for it and stops the current orchestrator, so its files are
    // complete when main reports "Stopped"; the orchestrator is released at destruction.
    void Stop();
    // True once the worker has ended on a failure; final after Stop.
    bool Failed() const { return failed_; }

private:
    static constexpr std::chrono::milliseconds kCheckInterval { 1000 };

    void RunQuendal(int receiveBufSize);
    void WorkThread(std::stop_token stop, int receiveBufSize);
    // The line is made only once the runs are released: the failure may be lack of memory.
    void Fail(std::string_view text, std::string_view what);

    BrenwickConfig config_;
    boost::posix_time::time_duration restartTime_;
    Log::LockLogger& logger_;
    utils::Clock& clock_;
    Factory factory_;
    std::unique_ptr<Orchestrator> pBrenwick_;
    std::atomic<bool> failed_ { false };
    std::jthread thread_;
};

using Scheduler = BasicScheduler<Brenwick>;

template <typename Orchestrator>
BasicScheduler<Orchestrator>::BasicScheduler(const BrenwickConfig& config, Log::LockLogger& logger)
    : BasicScheduler(config, logger, utils::SystemClock(),
        [](const BrenwickConfig& c, Log::LockLogger& l) { return std::make_unique<Orchestrator>(c, l); })
{}

template <typename Orchestrator>
BasicScheduler<Orchestrator>::BasicScheduler(
    const BrenwickConfig& config, Log::LockLogger& logger, utils::Clock& clock, Factory factory)
    : config_(config)
    , restartTime_(config.restartTime_)
    , logger_(logger)
    , clock_(clock)
    , factory_(std::move(factory))
{}

template <typename Orchestrator>
BasicScheduler<Orchestrator>::~BasicScheduler()
{
    Stop();
    pBrenwick_.reset();
}

template <typename Orchestrator>
void BasicScheduler<Orchestrator>::Run(int receiveBufSize)
{
    thread_ = std::jthread([this, receiveBufSize](std::stop_token stop) { WorkThread(stop, receiveBufSize); });
}

template <typename Orchestrator>
void BasicScheduler<Orchestrator>::Stop()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    // The worker has ended: nothing else touches the orchestrator now.
    if (pBrenwick_) {
        pBrenwick_->Stop();
    }
}

template <typename Orchestrator>
void BasicScheduler<Orchestrator>::RunQuendal(int receiveBufSize)
{
    // Built while the previous run still exists: when the build fails, the previous run is
    // still there to be released by the failure path.
    auto fresh = factory_(config_, logger_);
    pBrenwick_ = std::move(fresh);
    pBrenwick_->SetReceiveBufSize(receiveBufSize);
    pBrenwick_->SetStopToken(stop_token_);
    pBrenwick_->Run();
}

template <typename Orchestrator>
void BasicScheduler<Orchestrator>::WorkThread(std::stop_token stop, int receiveBufSize)
{
    try {
        RunQuendal(receiveBufSize);
        DailyRestart restart(restartTime_, clock_.LocalTime());
        while (!stop.stop_requested()) {
            if (restart.Due(clock_.LocalTime())) {
                pBrenwick_->Stop();
                RunQuendal(receiveBufSize);
            }
            clock_.SleepFor(kCheckInterval, stop);
        }
    } catch (const std::exception& e) {
        Fail("Exception in Scheduler::WorkThread: ", e.what());
    } catch (...) {
        Fail("Unexpected exception in Scheduler::WorkThread", "");
    }
}

template <typename Orchestrator>
void BasicScheduler<Orchestrator>::Fail(std::string_view text, std::string_view what)
{
    pBrenwick_.reset();
    {
        std::lock_guard lock(logger_);
        logger_ << Log::Error << text << what << std::endl;
    }
    failed_ = true;
    stop_token_.request_stop();
}

extern template class BasicScheduler<Brenwick>;
