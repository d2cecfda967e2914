#pragma once
// Runs the recovery checks of every restorer on one pool of worker threads.
#include <memory>

#include "src/thread_pool.h"

namespace Actions {

class ActionManager
{
public:
    // One worker per hardware thread, two when the count is not known.
    ActionManager();
    // Stop(): checks already handed over still run.
    virtual ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // Returns at once; the task runs on a worker. A failing task is dropped by its worker.
    void Add(utils::Task actionTask);
    // Runs every check queued so far to its end, then ends the workers.
    void Stop();

private:
    std::unique_ptr<utils::ThreadPool> pool_;
};

} // namespace Actions
