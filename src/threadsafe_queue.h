#pragma once
// A blocking double-ended queue for any number of producers and consumers.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace utils {

template <typename T>
class ThreadsafeQueue
{
public:
    // Waits while the queue is empty and moves the front element into value. Returns false,
    // without taking anything, once the queue has been shut down.
    bool PopFront(T& value)
    {
        std::unique_lock lock(mutex_);
        queue_cv_.wait(lock, [this] { return shutdown_ || !queue_.empty(); });
        if (shutdown_) {
            return false;
        }
        value = std::move(queue_.front());
        queue_.pop_front();
        return true;
    }

    template <typename... Args>
    void EmplaceBack(Args&&... args)
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(std::forward<Args>(args)...);
        queue_cv_.notify_one();
    }

    template <typename... Args>
    void EmplaceFront(Args&&... args)
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_front(std::forward<Args>(args)...);
        queue_cv_.notify_one();
    }

    // Takes every element out at once.
    std::deque<T> TakeAll()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(queue_, {});
    }

    // Wakes every waiter; from now on PopFront returns false at once.
    void Shutdown()
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
        queue_cv_.notify_all();
    }

private:
    std::deque<T> queue_;
    std::mutex mutex_;
    std::condition_variable queue_cv_;
    bool shutdown_ = false;
};

} // namespace utils
