#pragma once
// Runs the recovery checks of every restorer on a set of worker threads.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "src/thread_pool.h"

namespace Actions {

class ActionManager
{
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // After a stop request, queued checks start only this long after it.
    static constexpr std::chrono::seconds kStopGrace { 1 };

    // One worker per hardware thread, two when the count is not known.
    ActionManager();
    ActionManager(std::size_t workers, Now now);
    // Stop(): checks already handed over still run, as Stop runs them.
    virtual ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // A lane for the checks of one feed group; lanes are spread over the workers in turn.
    std::size_t NewLane();
    // Returns at once; the task runs on its lane's worker after the tasks added to the lane
    // before it. A failing task is dropped by its worker. A group's checks take turns anyway:
    // on one thread each reuses the memory the one before freed, where spread over the
    // workers every worker's allocator would keep as much. Without a lane: the next in turn.
    void Add(utils::Task actionTask, std::size_t lane);
    void Add(utils::Task actionTask);
    // A stop request on source from now on limits how long Stop goes on running checks.
    void SetStopToken(const std::stop_source& source);
    // Runs the checks queued so far and ends the workers. Once a stop was requested, a queued
    // check starts only within kStopGrace of the request (also before Stop); the running ones
    // finish. Returns how many checks were left unrun, those whose turn came too late included.
    std::size_t Stop();
    // For a check that, once started, waits for its turn: asked when the turn comes. True once
    // it comes past kStopGrace after a stop request; the check must then end without running,
    // and counts as left unrun.
    bool TurnTooLate();

private:
    bool PastStopGrace();
    bool PastGraceLocked(); // under mutex_

    Now now_;
    std::mutex mutex_;
    std::optional<Clock::time_point> stop_requested_;
    std::size_t late_turns_ = 0;
    std::unique_ptr<std::stop_callback<std::function<void()>>> on_stop_;
    std::atomic<std::size_t> next_lane_ { 0 };
    std::vector<std::unique_ptr<utils::ThreadPool>> workers_; // one thread each
};

} // namespace Actions
