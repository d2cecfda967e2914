#pragma once
// Checks that the messages a recovery request returned were also received live: each
// replayed message of the range must stand in the incremental connection's decoded output.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "src/actions/action.h"
#include "src/actions/recovery_action_config.h"
#include "src/log/lock_logger.h"

namespace Actions {

// Reads the JSON layouts: a replayed message is the message object (after the side-channel
// object) of a reply record, found by its exact MsgSeqNum; it counts as received when a line
// of the incremental file holds a message object with the very same text. The side-channel
// values (receive times, addresses, template id) are not compared: they differ between a
// live and a replayed message by their nature. Session messages (Logon, Logout) are not
// replayed messages. The text layouts hold no such objects, so nothing is found in them.
struct MessageObject
{
    std::string_view text;
    std::string_view seqNum; // the digits of MsgSeqNum
};

// The decoded messages written whole on one line, in order: objects at any depth that have
// a MsgSeqNum of their own and are not session messages. Pieces of records that began on
// an earlier line are passed over. A record of the recovery layout may go on to the next
// line with its messages whole; where a record is one line (the decoded output) an object
// left open is a record cut short (the live file is read while it is written), and what
// stands inside it is no message.
std::vector<MessageObject> MessagesOfLine(std::string_view line, bool recordsGoOn);

// The number of a message when its digits are written as the check's numbers are: no
// leading zero, and small enough. Other numbers never equal a number of a range.
std::optional<int64_t> MessageNumber(std::string_view digits);

// What the checks of one feed group have read so far of its recovery file and incremental
// output: a check reads what was written since the one before and gives the verdicts of a
// check that reads both files whole, but for one thing: a replayed message counts as received
// only when a copy stands among the last window messages of the output when its check runs.
// The records held are those numbered from the lowest begin of the checks queued, or above the
// begin of the checks run (a check that starts below them reads the files whole); the live
// messages held, those so numbered among the last window messages of the output. A file that
// got shorter, was put in place of the one read or was rewritten in place is read again from
// its start.
class RecoveryCheckProgress : public std::enable_shared_from_this<RecoveryCheckProgress>
{
public:
    static constexpr int64_t kWindow = 1'000'000;

    // window: in messages; below 1 counts as 1.
    explicit RecoveryCheckProgress(int64_t window = kWindow);
    ~RecoveryCheckProgress();
    RecoveryCheckProgress(const RecoveryCheckProgress&) = delete;
    RecoveryCheckProgress& operator=(const RecoveryCheckProgress&) = delete;

    // A check of the group from begin on is queued: what it needs is kept, whatever the order
    // the queued checks run in, until the returned holder is released (once the check has
    // run, or was dropped).
    std::shared_ptr<void> Queued(int64_t begin);

    struct Files;

private:
    friend class RecoveryAction;
    std::mutex mutex_; // one check of the group at a time
    // Apart from mutex_: queuing a check must not wait for the check that has its turn.
    std::mutex queued_mutex_;
    std::multiset<int64_t> queued_;
    std::unique_ptr<Files> files_;
};

class RecoveryAction : public IAction
{
public:
    explicit RecoveryAction(Log::LockLogger& logger);
    // Writes the completion line, also when the check ended early, unless it was not run.
    ~RecoveryAction() override;

    void Init(const RecoveryActionConfig& config);
    // end_seqno 0 checks MAX_MSG_NUM numbers from begin_seqno.
    void SetRange(int64_t begin_seqno, int64_t end_seqno);
    // Asked when the check's turn comes (checks of one group take turns): true means it came
    // too late, and the check ends there unrun: no verdict, no completion line.
    void SetLateTurn(std::function<bool()> late_turn);
    void Run() override;

private:
    Log::LockLogger& logger_;
    std::function<bool()> late_turn_;
    bool not_run_ = false;
    RecoveryActionConfig config_;
    int64_t begin_seqno_ = 0;
    int64_t end_seqno_ = 0;
    static constexpr int MAX_MSG_NUM = 1000;
};

} // namespace Actions
