#pragma once
// Periodic recovery of one feed group: follows the sequence numbers of the group's
// incremental feeds and, each time the highest one has advanced by the period, asks the
// replay service for the range just below it, optionally followed by a recovery check.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>

#include "src/actions/action_manager.h"
#include "src/actions/recovery_action_check.h"
#include "src/actions/recovery_action_config.h"
#include "src/log/lock_logger.h"
#include "src/recovery/recovery_client.h"
#include "src/recovery/restorer_config.h"
#include "src/stoppable.h"

namespace recovery {

// The periodic decision of a restorer, number by number: a request is due each time the
// highest number seen has advanced by the period; the first number starts the first period.
class RequestSchedule
{
public:
    struct Range
    {
        int64_t begin;
        int64_t end;
        bool operator==(const Range&) const = default;
    };

    explicit RequestSchedule(const RestorerConfig& config)
        : config_(config)
    {}

    // The range due at this number, if any. Out-of-order numbers never lower the highest one.
    std::optional<Range> Next(uint32_t seq_num)
    {
        current_seq_num_ = std::max(current_seq_num_, static_cast<int64_t>(seq_num));
        const int64_t n = current_seq_num_;
        if (n < 1 || !IsPeriodCompleted(n)) {
            return std::nullopt;
        }
        last_seq_num_ = Add(n, config_.period);
        // begin = n - count - offset + 1; a range reaching below 1 is skipped, its period used.
        int64_t end = 0;
        int64_t begin = 0;
        if (__builtin_sub_overflow(n, config_.offset, &end) || __builtin_sub_overflow(end, config_.count, &begin)
            || __builtin_add_overflow(begin, 1, &begin) || begin <= 0) {
            return std::nullopt;
        }
        return Range { begin, end };
    }

private:
    static int64_t Add(int64_t a, int64_t b)
    {
        int64_t sum = 0;
        if (__builtin_add_overflow(a, b, &sum)) {
            return b > 0 ? INT64_MAX : INT64_MIN;
        }
        return sum;
    }

    bool IsPeriodCompleted(int64_t current_num)
    {
        if (!last_seq_num_) {
            last_seq_num_ = Add(current_num, Add(config_.period, -1));
            return false;
        }
        return current_num >= *last_seq_num_;
    }

    RestorerConfig config_;
    int64_t current_seq_num_ = 0;
    std::optional<int64_t> last_seq_num_;
};

template <class Client>
class Restorer : public Stoppable
{
public:
    // Takes the client over and starts the worker; the restorer's lines go to error_strm.
    Restorer(const RestorerConfig& config, Client client, std::ostream& error_strm)
        : config_(config)
        , client_(std::move(client))
        , schedule_(config)
        , error_strm_(std::make_shared<Log::LockLogger>(error_strm, false))
        , thread_([this] { Work(); })
    {}

    // Ends the worker, after the request in progress.
    ~Restorer()
    {
        {
            std::lock_guard lock(mtx_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
        action_manager_.reset();
    }

    Restorer(const Restorer&) = delete;
    Restorer& operator=(const Restorer&) = delete;

    // Called for every message of the group's incremental connections, on their thread.
    // Decides here whether a period is complete, so the worker is woken only for a request;
    // while a request is in progress a newer due range replaces one still waiting.
    void SetSeqNum(uint32_t seq_num)
    {
        std::lock_guard lock(mtx_);
        if (stop_) {
            return;
        }
        if (const auto range = schedule_.Next(seq_num)) {
            pending_ = *range;
            cv_.notify_one();
        }
    }

    void SetActionManager(std::shared_ptr<Actions::ActionManager> manager)
    {
        std::lock_guard lock(mtx_);
        action_manager_ = std::move(manager);
        if (action_manager_) {
            lane_ = action_manager_->NewLane();
        }
    }

    void SetupAction(std::shared_ptr<Actions::RecoveryActionConfig> config)
    {
        std::lock_guard lock(mtx_);
        action_config_ = std::move(config);
    }

    // The restorer and its client see stop requests made on stop from now on: one that
    // comes while the worker waits for a period ends the restorer's work at once.
    void SetStopToken(const std::stop_source& stop)
    {
        {
            std::lock_guard lock(mtx_);
            stop_token_ = stop;
            token_changed_ = true;
        }
        cv_.notify_all();
    }

    // Ready when the restorer has ended its work; taken once.
    std::future<void> completer() { return completer_.get_future(); }

private:
    using Range = RequestSchedule::Range;

    void CheckRecovery(int64_t begin, int64_t end)
    {
        std::shared_ptr<Actions::ActionManager> manager;
        std::shared_ptr<Actions::RecoveryActionConfig> config;
        std::size_t lane = 0;
        {
            std::lock_guard lock(mtx_);
            manager = action_manager_;
            config = action_config_;
            lane = lane_;
        }
        if (!manager || !config || !config_.recovery_check) {
            return;
        }
        // The task holds what it uses: it may run after this restorer is gone. The checks of
        // the group may run in any order; what each needs is kept until it has run. It runs on
        // the manager's workers, which the manager ends before it goes.
        std::shared_ptr<void> queued = config->progress ? config->progress->Queued(begin) : nullptr;
        manager->Add(
            [logger = error_strm_, config, begin, end, queued, turns = manager.get()] {
                Actions::RecoveryAction action(*logger);
                action.Init(*config);
                action.SetRange(begin, end);
                action.SetLateTurn([turns] { return turns->TurnTooLate(); });
                action.Run();
            },
            lane);
    }

    // Under mtx_.
    void Complete()
    {
        if (!completed_) {
            completed_ = true;
            completer_.set_value();
        }
        stop_ = true;
    }

    void Line(const std::string& text)
    {
        std::lock_guard lock(*error_strm_);
        *error_strm_ << Log::Info << text << std::endl;
    }

    void Work()
    {
        try {
            while (true) {
                std::stop_source stop;
                Range range {};
                {
                    std::unique_lock lock(mtx_);
                    if (repeat_counter_ >= config_.repeat || stop_token_.stop_requested()) {
                        Complete();
                    }
                    do {
                        token_changed_ = false;
                        stop = stop_token_;
                        cv_.wait(lock, stop.get_token(), [this] { return stop_ || pending_ || token_changed_; });
                    } while (token_changed_ && !stop_ && !pending_);
                    stop = stop_token_; // the newest, also when a range came with it
                    if (stop.stop_requested()) {
                        Complete();
                    }
                    if (stop_) {
                        lock.unlock();
                        Line("Restorer stopped");
                        return;
                    }
                    range = *pending_;
                    pending_.reset();
                }
                client_.SetStopToken(stop);
                client_.Request(std::to_string(range.begin), std::to_string(range.end), true);
                if (stop.stop_requested()) {
                    continue; // cut short: neither counted nor checked
                }
                CheckRecovery(range.begin, range.end);
                ++repeat_counter_;
            }
        } catch (const std::exception& e) {
            Line(std::string("ERROR: Restorer worker: ") + e.what());
        } catch (...) {
            Line("ERROR: Restorer worker unknown exception.");
        }
        std::lock_guard lock(mtx_);
        Complete();
    }

    RestorerConfig config_;
    std::shared_ptr<Actions::RecoveryActionConfig> action_config_;
    Client client_;
    RequestSchedule schedule_; // under mtx_
    bool stop_ = false;
    std::shared_ptr<Log::LockLogger> error_strm_;
    std::mutex mtx_;
    std::condition_variable_any cv_;
    // The bounded queue: at most the latest due range waits for the worker.
    std::optional<Range> pending_;
    bool token_changed_ = false;
    int64_t repeat_counter_ = 0;
    std::promise<void> completer_;
    bool completed_ = false;
    std::shared_ptr<Actions::ActionManager> action_manager_;
    std::size_t lane_ = 0; // of the manager: where this group's checks run
    std::thread thread_; // last: started once everything it uses exists
};

extern template class Restorer<RecoveryClient>;

} // namespace recovery
