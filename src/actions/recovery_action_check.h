#pragma once
// Checks that the messages a recovery request returned were also received live: each
// replayed message of the range must stand in the incremental connection's decoded output.
#include <cstdint>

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
class RecoveryAction : public IAction
{
public:
    explicit RecoveryAction(Log::LockLogger& logger);
    // Writes the completion line, also when the check ended early.
    ~RecoveryAction() override;

    void Init(const RecoveryActionConfig& config);
    // end_seqno 0 checks MAX_MSG_NUM numbers from begin_seqno.
    void SetRange(int64_t begin_seqno, int64_t end_seqno);
    void Run() override;

private:
    Log::LockLogger& logger_;
    RecoveryActionConfig config_;
    int64_t begin_seqno_ = 0;
    int64_t end_seqno_ = 0;
    static constexpr int MAX_MSG_NUM = 1000;
};

} // namespace Actions
