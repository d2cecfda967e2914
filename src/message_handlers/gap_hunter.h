#pragma once
// The analyse-mode consumer of one connection: sequence gaps, out-of-order and duplicate
// numbers, sequence resets, network and gate delays and the connection's statistics.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "Fast/Messages/FieldSet.h"
#include "Fast/Messages/Message.h"
#include "src/brenwick_config.h"
#include "src/log/lock_logger.h"
#include "src/message_handlers/gap_printer_interface.h"
#include "src/message_handlers/identity_slots.h"
#include "src/message_handlers/message_counter.h"
#include "src/message_handlers/quendal_message_consumer.h"
#include "src/message_handlers/seq_num_ranges.h"

class GapHunter : public messages::QuendalMessageConsumer
{
public:
    // The two leading switches are not used: the parameter list is the interpreter's.
    GapHunter(bool isMcs, bool isTimeDiff, Log::LockWriter& out, std::shared_ptr<MessageCounter> msgCounter,
        const std::string& feedName, int64_t delay, const BrenwickFlags& flags, Log::LockLogger& logger);
    ~GapHunter() override;

    bool consumeMessage(Fast::Messages::Message& message) override;
    bool consumeMessage(Fast::template_id_t templateId, Fast::Messages::Message& message) override;
    void decodingStarted() override {}
    void decodingStopped() override {}

    void CheckGap(const Fast::Messages::Message& message, const boost::posix_time::ptime& receiveTime);
    void CollectStats(int64_t netDelay, int64_t gateDelay);

    static constexpr uint64_t kNone = ~uint64_t { 0 };

    // The fields the hunter reads, by name; kNoRole for any other.
    enum Role : uint8_t {
        kNoRole,
        kMessageType,
        kMsgSeqNum,
        kNewSeqNo,
        kSendingTime,
        kMDEntries,
        kMDEntryType,
        kSecurityID,
        kMDUpdateAction,
        kMarketDepth,
        kMDPriceLevel,
        kMDEntryDate,
        kMDEntryTime,
        kRoleCount
    };

private:
    // The receive time of the message being handled, read from the clock when first needed:
    // most messages need none (statistics off, nothing to report).
    class ReceiveTime;

    void Accept();
    void CheckGap(const Fast::Messages::Message& message, ReceiveTime& receiveTime);
    // The sending time text of the current or previous message as the reports show it.
    std::string SendingTimeText(bool present, uint64_t raw) const;
    // Reports a failed gap report through the formatter that watches the same file, if any.
    // Call with out_ locked.
    void CheckReport()
    {
        if (formatter_) {
            formatter_->CheckOutput();
        }
    }

    uint64_t receivedPackets_ = 0;
    uint64_t prevSeqNum_ = kNone;
    // SendingTime of the last accepted and of the current message, kept as the field's value;
    // their text is made only for reports.
    bool prevHasSendingTime_ = false;
    uint64_t prevSendingTime_ = 0;
    uint64_t currentSeqNum_ = kNone;
    bool currentHasSendingTime_ = false;
    uint64_t currentSendingTime_ = 0;
    // The reference time of the delays (the latest readable SendingTime), microseconds since
    // 1970; none until one is read.
    bool hasReferenceTime_ = false;
    int64_t referenceTime_ = 0;
    // Accepted numbers since the start or the last reset, bounded (see SeqNumRanges).
    SeqNumRanges msgSeqNums_;
    std::shared_ptr<MessageCounter> pMsgCounter_;
    MessageCounter groupMsgCounter_;
    // A copy: the switches must outlive every message, whatever the caller passed.
    const BrenwickFlags handler_flags_;
    std::unique_ptr<IGapPrinter> pPrinter_;
    Log::LockWriter& out_;
    std::string feedName_;
    bool timeErrorReported_ = false;
    std::string unreadableTime_;
    // Each field identity's role, found by name once.
    messages::IdentitySlots<Role> roles_;
    // Book-entry deletions of the message being handled, reused from message to message.
    std::vector<std::pair<uint64_t, uint64_t>> deletions_;
};

// Book-entry deletions of one message: (SecurityID << 8 | MDEntryType) -> count.
using Deletions = std::map<uint64_t, uint64_t>;

// MsgSeqNum, or GapHunter::kNone for messages without MessageType, sequence resets and
// messages without MsgSeqNum; fills sendingTime for numbered messages.
uint64_t GetMsgSeqNum(const Fast::Messages::Message& message, std::string& sendingTime);
// True for MessageType "4"; then NewSeqNo (when present) and the sending time are filled.
bool IsSequenceReset(const Fast::Messages::Message& message, uint64_t& newSeqNo, std::string& sendingTime);

// SendingTime digits into text; text is left as it was when the field is absent.
void DecodeSendingTime(const Fast::Messages::FieldSet& message, std::string& text);
// Microseconds from the sending time to receiveTime. A text of more than 16 characters is
// rewritten in place to its separated form and, when it reads as a time, becomes the
// reference time. A text that does not read as a time gives 0 and is stored in unreadable
// (when given and still empty).
int64_t CalcNetDelay(std::string& sendingTime, boost::posix_time::ptime& ptSendingTime,
    const boost::posix_time::ptime& receiveTime, std::string* unreadable = nullptr);
// Average delay of the suitable book entries of an "X" message before the reference time. An
// entry a year or more away from the reference time has a wrong date: its delay counts as 0
// and its date is noted as unreadable.
int64_t CalcGateDelay(const Fast::Messages::Message& message, const boost::posix_time::ptime& ptSendingTime,
    std::string* unreadable = nullptr);
int64_t CalcDelayImpl(const Fast::Messages::FieldSet& entry, const boost::posix_time::ptime& ptSendingTime,
    std::string* unreadable = nullptr);
bool IsSuitable(const Fast::Messages::FieldSet& entry, Deletions& deletions);
// Exactly one character "0", "1" or "2".
bool IsSuitableMDEntryType(std::string_view type);
