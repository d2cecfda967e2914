#include "src/message_handlers/gap_hunter.h"

#include <charconv>
#include <mutex>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "Fast/Messages/Sequence.h"
#include "src/message_handlers/gap_delayed_printer.h"
#include "src/message_handlers/gap_printer.h"
#include "src/message_handlers/time_text.h"

namespace {

using Fast::ValueType;
using Fast::Messages::FieldIdentity;

const FieldIdentity kMessageType("MessageType", "", "");
const FieldIdentity kMsgSeqNum("MsgSeqNum", "", "");
const FieldIdentity kNewSeqNo("NewSeqNo", "", "");
const FieldIdentity kSendingTime("SendingTime", "", "");
const FieldIdentity kMDEntries("MDEntries", "", "");
const FieldIdentity kMDEntryType("MDEntryType", "", "");
const FieldIdentity kMDEntryDate("MDEntryDate", "", "");
const FieldIdentity kMDEntryTime("MDEntryTime", "", "");
const FieldIdentity kSecurityID("SecurityID", "", "");
const FieldIdentity kMDUpdateAction("MDUpdateAction", "", "");
const FieldIdentity kMarketDepth("MarketDepth", "", "");
const FieldIdentity kMDPriceLevel("MDPriceLevel", "", "");

// Whether the message has MessageType text equal to the one character type.
bool HasMessageType(const Fast::Messages::FieldSet& message, char type, bool& present)
{
    const Fast::StringBuffer* value = nullptr;
    present = message.getString(kMessageType, ValueType::ASCII, value);
    return present && value->size() == 1 && value->data()[0] == static_cast<Fast::uchar>(type);
}

void NoteUnreadable(std::string* unreadable, std::string_view text)
{
    if (unreadable != nullptr && unreadable->empty()) {
        unreadable->assign(text);
    }
}

// The fields of one book entry that the gate delay reads, found in one pass over the entry
// instead of one search by name each. As in a search by name, the first field of a name
// counts, and it counts as absent when it has no value.
class EntryFields
{
public:
    explicit EntryFields(const Fast::Messages::FieldSet& entry)
    {
        for (const Fast::Messages::MessageField& member : entry) {
            const FieldIdentity& identity = member.getIdentity();
            if (!identity.getNamespace().empty()) {
                continue;
            }
            const std::string& name = identity.getFullName();
            for (size_t k = 0; k < kCount; ++k) {
                if (fields_[k] == nullptr && name == kNames[k]->getFullName()) {
                    fields_[k] = member.getField().get();
                    break;
                }
            }
        }
    }

    bool getString(const FieldIdentity& identity, const Fast::StringBuffer*& value) const
    {
        const Fast::Messages::Field* field = find(identity);
        if (field == nullptr) {
            return false;
        }
        value = &field->toString();
        return true;
    }

    bool getUnsignedInteger(const FieldIdentity& identity, Fast::uint64& value) const
    {
        const Fast::Messages::Field* field = find(identity);
        if (field == nullptr) {
            return false;
        }
        value = field->toUnsignedInteger();
        return true;
    }

private:
    static constexpr size_t kCount = 7;
    static constexpr const FieldIdentity* kNames[kCount] = { &kMDEntryType, &kSecurityID, &kMDUpdateAction,
        &kMarketDepth, &kMDPriceLevel, &kMDEntryDate, &kMDEntryTime };

    const Fast::Messages::Field* find(const FieldIdentity& identity) const
    {
        for (size_t k = 0; k < kCount; ++k) {
            if (kNames[k] == &identity) {
                return fields_[k] != nullptr && fields_[k]->isDefined() ? fields_[k] : nullptr;
            }
        }
        return nullptr;
    }

    const Fast::Messages::Field* fields_[kCount] = {};
};

int64_t EntryDelay(const EntryFields& entry, const boost::posix_time::ptime& ptSendingTime, std::string* unreadable)
{
    if (ptSendingTime.is_special()) {
        return 0;
    }
    boost::gregorian::date date = ptSendingTime.date();
    boost::posix_time::time_duration time = ptSendingTime.time_of_day();
    char digits[32];
    Fast::uint64 value = 0;
    if (entry.getUnsignedInteger(kMDEntryDate, value)) {
        const std::string_view text(digits, std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
        if (!ParseUndelimitedDate(text, date)) {
            NoteUnreadable(unreadable, text);
            return 0;
        }
    }
    if (entry.getUnsignedInteger(kMDEntryTime, value)) {
        // fewer than 9 digits: the hour lost its leading zero
        char* start = digits + 9;
        char* end = std::to_chars(start, digits + sizeof digits, value).ptr;
        while (end - start < 9) {
            *--start = '0';
        }
        const std::string_view text(start, static_cast<size_t>(end - start));
        if (!ParseUndelimitedTimeOfDay(text, time)) {
            NoteUnreadable(unreadable, text);
            return 0;
        }
    }
    return (ptSendingTime - boost::posix_time::ptime(date, time)).total_microseconds();
}

bool EntrySuitable(const EntryFields& entry, Deletions& deletions)
{
    const Fast::StringBuffer* type = nullptr;
    if (!entry.getString(kMDEntryType, type) || !IsSuitableMDEntryType(std::string_view(type->c_str(), type->size()))) {
        return false;
    }
    Fast::uint64 securityId = 0;
    entry.getUnsignedInteger(kSecurityID, securityId);
    Fast::uint64 action = 0;
    if (!entry.getUnsignedInteger(kMDUpdateAction, action)) {
        return true;
    }
    const uint64_t key = securityId << 8 | type->data()[0];
    if (action == 2) {
        ++deletions[key];
        return false;
    }
    if (action > 2) {
        return true;
    }
    Fast::uint64 depth = 0;
    Fast::uint64 level = 0;
    entry.getUnsignedInteger(kMarketDepth, depth);
    entry.getUnsignedInteger(kMDPriceLevel, level);
    if (depth == 0 || level == 0) {
        return true;
    }
    if (action == 1 && level == depth) {
        return false;
    }
    auto deleted = deletions.find(key);
    return deleted == deletions.end() || level < depth - deleted->second;
}

} // namespace

void DecodeSendingTime(const Fast::Messages::FieldSet& message, std::string& text)
{
    Fast::uint64 value = 0;
    if (message.getUnsignedInteger(kSendingTime, ValueType::UINT64, value)) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(value)).ptr;
        text.assign(digits, end);
    }
}

uint64_t GetMsgSeqNum(const Fast::Messages::Message& message, std::string& sendingTime)
{
    bool present = false;
    if (HasMessageType(message, '4', present) || !present) {
        return GapHunter::kNone;
    }
    Fast::uint64 seq = GapHunter::kNone;
    message.getUnsignedInteger(kMsgSeqNum, ValueType::UINT64, seq);
    DecodeSendingTime(message, sendingTime);
    return seq;
}

bool IsSequenceReset(const Fast::Messages::Message& message, uint64_t& newSeqNo, std::string& sendingTime)
{
    bool present = false;
    if (!HasMessageType(message, '4', present)) {
        return false;
    }
    Fast::uint64 value = 0;
    if (message.getUnsignedInteger(kNewSeqNo, ValueType::UINT64, value)) {
        newSeqNo = value;
    }
    DecodeSendingTime(message, sendingTime);
    return true;
}

int64_t CalcNetDelay(std::string& sendingTime, boost::posix_time::ptime& ptSendingTime,
    const boost::posix_time::ptime& receiveTime, std::string* unreadable)
{
    if (sendingTime.size() <= 16) {
        return 0;
    }
    boost::posix_time::ptime parsed;
    const bool readable = ParseUndelimitedDateTime(sendingTime, parsed);
    if (!readable) {
        NoteUnreadable(unreadable, sendingTime);
    }
    // The reports show the separated form: yyyy-mm-dd hh:mm:ss.fff
    sendingTime.insert(4, 1, '-');
    sendingTime.insert(7, 1, '-');
    sendingTime.insert(10, 1, ' ');
    sendingTime.insert(13, 1, ':');
    sendingTime.insert(16, 1, ':');
    sendingTime.insert(19, 1, '.');
    if (!readable) {
        return 0;
    }
    ptSendingTime = parsed;
    return (receiveTime - parsed).total_microseconds();
}

int64_t CalcDelayImpl(
    const Fast::Messages::FieldSet& entry, const boost::posix_time::ptime& ptSendingTime, std::string* unreadable)
{
    return EntryDelay(EntryFields(entry), ptSendingTime, unreadable);
}

bool IsSuitableMDEntryType(std::string_view type)
{
    return type.size() == 1 && (type[0] == '0' || type[0] == '1' || type[0] == '2');
}

bool IsSuitable(const Fast::Messages::FieldSet& entry, Deletions& deletions)
{
    return EntrySuitable(EntryFields(entry), deletions);
}

int64_t CalcGateDelay(
    const Fast::Messages::Message& message, const boost::posix_time::ptime& ptSendingTime, std::string* unreadable)
{
    bool present = false;
    if (!HasMessageType(message, 'X', present)) {
        return 0;
    }
    Fast::Messages::FieldCPtr entries;
    if (!message.getField(kMDEntries, entries)) {
        return 0;
    }
    Deletions deletions;
    int64_t sum = 0;
    int64_t count = 0;
    for (const Fast::Messages::FieldSetCPtr& entry : *entries->toSequence()) {
        const EntryFields fields(*entry);
        if (EntrySuitable(fields, deletions)) {
            sum += EntryDelay(fields, ptSendingTime, unreadable);
            ++count;
        }
    }
    return count != 0 ? sum / count : 0;
}

GapHunter::GapHunter(bool, bool, Log::LockWriter& out, std::shared_ptr<MessageCounter> msgCounter,
    const std::string& feedName, int64_t delay, const BrenwickFlags& flags, Log::LockLogger& logger)
    : pMsgCounter_(std::move(msgCounter))
    , groupMsgCounter_(out, delay)
    , handler_flags_(flags)
    , out_(out)
    , logger_(logger)
    , feedName_(feedName)
{
    if (handler_flags_.check_order) {
        pPrinter_ = std::make_unique<GapPrinter>(feedName, out, logger);
    } else {
        pPrinter_ = std::make_unique<GapDelayedPrinter>(feedName, out, logger);
    }
    if (handler_flags_.stat_collector) {
        groupMsgCounter_.Start();
    }
}

GapHunter::~GapHunter()
{
    // The delayed printer prints what it still holds before the counter and writer go.
    pPrinter_.reset();
    std::lock_guard<Log::LockWriter> lock(out_);
    CheckReport();
}

bool GapHunter::wantLog(LogLevel level)
{
    return level <= logLevel_;
}

bool GapHunter::logMessage(LogLevel level, const std::string& logMessage)
{
    if (wantLog(level)) {
        LogError(logger_, "", logMessage);
    }
    return true;
}

bool GapHunter::reportDecodingError(const std::string& errorMessage)
{
    LogError(logger_, "Decoding error: ", errorMessage);
    return false;
}

bool GapHunter::reportCommunicationError(const std::string& errorMessage)
{
    LogError(logger_, "Communication error: ", errorMessage);
    return false;
}

bool GapHunter::consumeMessage(Fast::template_id_t, Fast::Messages::Message& message)
{
    return consumeMessage(message);
}

bool GapHunter::consumeMessage(Fast::Messages::Message& message)
{
    const boost::posix_time::ptime receiveTime = boost::posix_time::microsec_clock::universal_time();
    if (exdata_buffer_ && exdata_buffer_->size() != 0) {
        exdata_buffer_->clear(); // nothing prints them here
    }
    currentSendingTime_.clear();
    ++receivedPackets_;
    currentSeqNum_ = GetMsgSeqNum(message, currentSendingTime_);

    unreadableTime_.clear();
    const int64_t netDelay = CalcNetDelay(currentSendingTime_, ptSendingTime_, receiveTime, &unreadableTime_);
    const int64_t gateDelay = CalcGateDelay(message, ptSendingTime_, &unreadableTime_);
    if (!unreadableTime_.empty() && !timeErrorReported_) {
        timeErrorReported_ = true;
        LogError(logger_, "Unreadable time, its delay counts as 0: ", feedName_ + ", " + unreadableTime_);
    }

    if (handler_flags_.stat_collector) {
        CollectStats(netDelay, gateDelay);
    }
    if (handler_flags_.analyse_gaps || handler_flags_.from_file) {
        CheckGap(message, receiveTime);
    }
    return true;
}

void GapHunter::Accept()
{
    prevSeqNum_ = currentSeqNum_;
    prevSendingTime_ = currentSendingTime_;
    msgSeqNums_.Insert(currentSeqNum_);
}

void GapHunter::CheckGap(const Fast::Messages::Message& message, const boost::posix_time::ptime& receiveTime)
{
    const uint64_t cur = currentSeqNum_;
    const uint64_t prev = prevSeqNum_;
    if (cur == kNone) {
        uint64_t newSeqNo = 0;
        if (IsSequenceReset(message, newSeqNo, currentSendingTime_)) {
            prevSeqNum_ = kNone;
            currentSeqNum_ = kNone;
            msgSeqNums_.Clear();
            std::lock_guard<Log::LockWriter> lock(out_);
            out_ << currentSendingTime_ << " SequenceReset, NewSeqNo= " << newSeqNo << std::endl;
            CheckReport();
        }
        return;
    }
    if (prev == kNone || cur == prev + 1) {
        Accept();
        return;
    }
    if (cur > prev) {
        Gap gap;
        gap.receiveTime_ = receiveTime;
        gap.beginSendingTime_ = prevSendingTime_;
        gap.endSendingTime_ = currentSendingTime_;
        gap.beginSeqNum_ = prev;
        gap.endSeqNum_ = cur;
        gap.size_ = cur - prev - 1;
        pPrinter_->OnGap(gap, receivedPackets_);
        Accept();
        return;
    }
    if (msgSeqNums_.Contains(cur)) {
        pPrinter_->OnDuplicate(receiveTime, currentSendingTime_, prev, cur);
    } else {
        pPrinter_->OnOutOfOrder(receiveTime, currentSendingTime_, prev, cur);
    }
}

void GapHunter::CollectStats(int64_t netDelay, int64_t gateDelay)
{
    if (handler_flags_.from_file) {
        {
            std::lock_guard<Log::LockWriter> lock(out_);
            out_ << currentSendingTime_ << ", " << gateDelay << std::endl;
            CheckReport();
        }
        if (pMsgCounter_) {
            pMsgCounter_->Add(0, gateDelay);
        }
        return;
    }
    groupMsgCounter_.Add(netDelay, gateDelay);
    if (pMsgCounter_) {
        pMsgCounter_->Add(netDelay, gateDelay);
    }
}
