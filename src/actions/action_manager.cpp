#include "src/actions/action_manager.h"

#include <thread>

namespace Actions {

namespace {

std::size_t WorkerCount()
{
    const unsigned reported = std::thread::hardware_concurrency();
    return reported == 0 ? 2 : reported;
}

} // namespace

ActionManager::ActionManager()
    : pool_(std::make_unique<utils::ThreadPool>(WorkerCount()))
{}

ActionManager::~ActionManager()
{
    Stop();
}

void ActionManager::Add(utils::Task actionTask)
{
    pool_->Submit(std::move(actionTask));
}

void ActionManager::Stop()
{
    // Joined, not shut down: the last check of a run must not be lost.
    pool_->Join();
}

} // namespace Actions
