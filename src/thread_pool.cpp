#include "src/thread_pool.h"

namespace utils {

ThreadPool::ThreadPool(std::size_t workers, std::function<bool()> expired)
    : expired_(std::move(expired))
{
    try {
        StartWorkers(workers);
    } catch (...) {
        // The workers made so far wait on the queue, which goes with this pool.
        task_queue_.Shutdown();
        CloseThreads();
        throw;
    }
}

ThreadPool::~ThreadPool()
{
    // A worker must not be left waiting on the queue when the queue is destroyed.
    task_queue_.Shutdown();
    CloseThreads();
}

void ThreadPool::StartWorkers(std::size_t n)
{
    workers_.reserve(workers_.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        workers_.emplace_back([this] { WorkerRoutine(); });
    }
}

void ThreadPool::Submit(Task task)
{
    task_queue_.EmplaceBack(std::move(task));
}

std::size_t ThreadPool::Join()
{
    if (workers_.empty()) {
        return 0;
    }
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        task_queue_.EmplaceBack(StopTask { this });
    }
    CloseThreads();
    std::size_t left = 0;
    for (const Task& task : task_queue_.TakeAll()) {
        left += task.target<StopTask>() == nullptr ? 1 : 0;
    }
    return left;
}

void ThreadPool::Shutdown()
{
    if (workers_.empty()) {
        return;
    }
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        task_queue_.EmplaceFront(StopTask { this });
    }
    CloseThreads();
}

void ThreadPool::CloseThreads()
{
    for (auto& worker : workers_) {
        worker.request_stop();
        if (worker.joinable()) {
            worker.join();
        }
    }
    workers_.clear();
}

void ThreadPool::WorkerRoutine()
{
    while (!stop_) {
        Task task;
        if (!task_queue_.PopFront(task)) {
            return;
        }
        if (expired_ && task.target<StopTask>() == nullptr && expired_()) {
            // Left in the queue to be counted; the other workers end after their tasks.
            task_queue_.EmplaceFront(std::move(task));
            stop_ = true;
            return;
        }
        try {
            task();
        } catch (...) {
            // A failing task must not take its worker down.
        }
    }
}

} // namespace utils
