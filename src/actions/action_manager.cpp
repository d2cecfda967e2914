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
    , pool_(std::make_unique<utils::ThreadPool>(workers, [this] { return PastStopGrace(); }))
{}

ActionManager::~ActionManager()
{
    Stop();
    on_stop_.reset();
}

void ActionManager::Add(utils::Task actionTask)
{
    pool_->Submit(std::move(actionTask));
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
    // wait for a backlog of them.
    const std::size_t left = pool_->Join();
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
