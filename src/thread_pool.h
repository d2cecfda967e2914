#pragma once
// A fixed pool of worker threads running tasks from one queue.
#include "src/threadsafe_queue.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace utils {

using Task = std::function<void()>;

class ThreadPool
{
public:
    explicit ThreadPool(std::size_t workers);
    // Stops the workers (queued tasks that did not start never run) before the queue goes away.
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void Submit(Task task);
    // Runs every task queued so far, then ends the workers.
    void Join();
    // Ends the workers after their current tasks; queued tasks never run.
    void Shutdown();

private:
    void StartWorkers(std::size_t n);
    void CloseThreads();
    void WorkerRoutine();
    Task StopTask();

    std::vector<std::jthread> workers_;
    ThreadsafeQueue<Task> task_queue_;
    std::atomic<bool> stop_ { false };
};

} // namespace utils
