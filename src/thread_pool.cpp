#include "src/thread_pool.h"

namespace utils {

ThreadPool::ThreadPool(std::size_t workers)
{
    StartWorkers(workers);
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

Task ThreadPool::StopTask()
{
    return [this] { stop_ = true; };
}

void ThreadPool::Join()
{
    if (workers_.empty()) {
        return;
    }
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        task_queue_.EmplaceBack(StopTask());
    }
    CloseThreads();
}

void ThreadPool::Shutdown()
{
    if (workers_.empty()) {
        return;
    }
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        task_queue_.EmplaceFront(StopTask());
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
        try {
            task();
        } catch (...) {
            // A failing task must not take its worker down.
        }
    }
}

} // namespace utils
