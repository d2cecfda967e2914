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
    // Before each task a worker asks expired(): once it holds, the workers end after their
    // current tasks and the queued ones are left unrun.
    explicit ThreadPool(std::size_t workers, std::function<bool()> expired = {});
    // Stops the workers (queued tasks that did not start never run) before the queue goes away.
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void Submit(Task task);
    // Runs every task queued so far (until expired), then ends the workers. Returns how many
    // tasks were left unrun; they are dropped.
    std::size_t Join();
    // Ends the workers after their current tasks; queued tasks never run.
    void Shutdown();

private:
    void StartWorkers(std::size_t n);
    void CloseThreads();
    void WorkerRoutine();

    struct StopTask
    {
        ThreadPool* pool;
        void operator()() const { pool->stop_ = true; }
    };

    std::vector<std::jthread> workers_;
    ThreadsafeQueue<Task> task_queue_;
    std::atomic<bool> stop_ { false };
    std::function<bool()> expired_;
};

} // namespace utils
