#include "src/actions/action_manager.h"

#include <thread>
#include <utility>

namespace Actions {

namespace {

std::size_t WorkerCount()
{
    const unsigned reported = std::thread::hardware_concurrency();
    return reported == 0 ? 2 : reported;
}

} // namespace

ActionManager::ActionManager()
    : ActionManager(WorkerCount(), &Clock::now)
{}

ActionManager::ActionManager(std::size_t workers, Now now)
    : now_(std::move(now))
{
    workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        workers_.push_back(std::make_unique<utils::ThreadPool>(1, [this] { return PastStopGrace(); }));
    }
}

ActionManager::~ActionManager()
{
    Stop();
    on_stop_.reset();
}

std::size_t ActionManager::NewLane()
{
    return next_lane_++;
}

void ActionManager::Add(utils::Task actionTask, std::size_t lane)
{
    if (!workers_.empty()) {
        workers_[lane % workers_.size()]->Submit(std::move(actionTask));
    }
}

void ActionManager::Add(utils::Task actionTask)
{
    Add(std::move(actionTask), NewLane());
}

void ActionManager::SetStopToken(const std::stop_source& source)
{
    on_stop_.reset();
    on_stop_ = std::make_unique<std::stop_callback<std::function<void()>>>(source.get_token(), [this] {
        std::lock_guard lock(mutex_);
        if (!stop_requested_) {
            stop_requested_ = now_();
        }
    });
}

std::size_t ActionManager::Stop()
{
    // The last checks of a run that ends by itself are not lost; a stop request must not
    // wait for a backlog of them. The workers go on meanwhile, so the joins take as long as
    // the longest.
    std::size_t left = 0;
    for (const auto& worker : workers_) {
        left += worker->Join();
    }
    std::lock_guard lock(mutex_);
    return left + std::exchange(late_turns_, 0);
}

bool ActionManager::TurnTooLate()
{
    std::lock_guard lock(mutex_);
    const bool late = PastGraceLocked();
    late_turns_ += late ? 1 : 0;
    return late;
}

bool ActionManager::PastStopGrace()
{
    std::lock_guard lock(mutex_);
    return PastGraceLocked();
}

bool ActionManager::PastGraceLocked()
{
    return stop_requested_ && now_() >= *stop_requested_ + kStopGrace;
}

} // namespace Actions
