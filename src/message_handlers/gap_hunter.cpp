/*
 * Reads the top-level fields of each decoded FAST message by role. It tracks MsgSeqNum to report
 * gaps, duplicates, out-of-order messages and sequence resets, and it computes network and gate
 * delays for statistics. consumeMessage reads the fields once. It computes the delays while
 * statistics are on or no unreadable time has been reported yet, feeds them to CollectStats, and
 * then runs CheckGap. CheckGap sends gaps to the printer chosen in the constructor and moves the
 * previous number forward through Accept. The free functions give the same readings without the
 * hunter's role cache or reused deletion list.
 */
#include "src/message_handlers/gap_hunter.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <mutex>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "Fast/Messages/Sequence.h"
#include "src/message_handlers/gap_delayed_printer.h"
#include "src/message_handlers/gap_printer.h"
#include "src/message_handlers/time_text.h"

namespace {

using Fast::Messages::Field;
using Fast::Messages::FieldIdentity;
using Fast::Messages::FieldSet;
using Role = GapHunter::Role;

// A book entry a year or more away from its message's sending time has a wrong date; such
// delays would also overflow a sum over the entries.
constexpr int64_t kMaxGateDelay = 366 * kMicrosPerDay;

// Lookups of fields by name use no namespace and no id, so any id matches.
Role RoleByName(const FieldIdentity& identity)
{
    // Matched on the full name; a name not listed, or any field with a namespace, gets kNoRole.
    static const std::pair<std::string_view, Role> kNames[] = { { "MessageType", GapHunter::kMessageType },
        { "MsgSeqNum", GapHunter::kMsgSeqNum }, { "NewSeqNo", GapHunter::kNewSeqNo },
        { "SendingTime", GapHunter::kSendingTime }, { "MDEntries", GapHunter::kMDEntries },
        { "MDEntryType", GapHunter::kMDEntryType }, { "SecurityID", GapHunter::kSecurityID },
        { "MDUpdateAction", GapHunter::kMDUpdateAction }, { "MarketDepth", GapHunter::kMarketDepth },
        { "MDPriceLevel", GapHunter::kMDPriceLevel }, { "MDEntryDate", GapHunter::kMDEntryDate },
        { "MDEntryTime", GapHunter::kMDEntryTime } };
    if (!identity.getNamespace().empty()) {
        return GapHunter::kNoRole;
    }
    for (const auto& [name, role] : kNames) {
        if (identity.getFullName() == name) {
            return role;
        }
    }
    return GapHunter::kNoRole;
}

// For the free functions, which keep no state between calls.
struct RolesByName
{
    Role operator()(const FieldIdentity& identity) const { return RoleByName(identity); }
};

// The hunter's roles, found by name once per identity.
struct CachedRoles
{
    messages::IdentitySlots<Role>& slots;
    Role operator()(const FieldIdentity& identity) const { return slots.Get(identity, RoleByName); }
};

// The fields of one field set that have roles from first to last, as a search by name finds
// them: the first field of a name counts, and it counts as absent (null here) when it has no
// value.
class RoleFields
{
public:
    template <typename RoleOf>
    RoleFields(const FieldSet& set, Role first, Role last, const RoleOf& roleOf)
    {
        // A bitmask over roles, so every role in range must be below the bit width of unsigned; a
        // second field of an already seen role is skipped.
        unsigned seen = 0;
        for (const Fast::Messages::MessageField& member : set) {
            const Role role = roleOf(member.getIdentity());
            if (role < first || role > last || (seen & (1u << role)) != 0) {
                continue;
            }
            seen |= 1u << role;
            const Field* field = member.getField().get();
            // An undefined first field still marks its role as seen, so a later defined field of
            // the same name is never used.
            fields_[role] = field->isDefined() ? field : nullptr;
        }
    }

    const Field* operator[](Role role) const { return fields_[role]; }

    // On false, value is left as it was, so callers preset their defaults.
    bool getUnsignedInteger(Role role, Fast::uint64& value) const
    {
        if (fields_[role] == nullptr) {
            return false;
        }
        value = fields_[role]->toUnsignedInteger();
        return true;
    }

private:
    const Field* fields_[GapHunter::kRoleCount] = {};
};

// The MessageType text, or null when the message has none.
const Fast::StringBuffer* MessageTypeOf(const RoleFields& fields)
{
    const Field* type = fields[GapHunter::kMessageType];
    return type != nullptr ? &type->toString() : nullptr;
}

bool IsType(const Fast::StringBuffer* type, char expected)
{
    // Exactly one byte equal to expected; a longer or empty type never matches.
    return type != nullptr && type->size() == 1 && type->data()[0] == static_cast<Fast::uchar>(expected);
}

// The SendingTime digits: the value formatted as a signed 64-bit number.
std::string_view SendingTimeDigits(Fast::uint64 value, char (&digits)[24])
{
    // A value with its top bit set prints as negative, with a leading '-' that counts in the
    // length.
    return std::string_view(
        digits, std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(value)).ptr - digits);
}

// The reports show a SendingTime of more than 16 characters as yyyy-mm-dd hh:mm:ss.fff.
void Separate(std::string& sendingTime)
{
    // Each index counts the separators already inserted, so they land after original digits 4, 6,
    // 8, 10, 12 and 14; any digits past the fourteenth follow the dot.
    if (sendingTime.size() <= 16) {
        return;
    }
    sendingTime.insert(4, 1, '-');
    sendingTime.insert(7, 1, '-');
    sendingTime.insert(10, 1, ' ');
    sendingTime.insert(13, 1, ':');
    sendingTime.insert(16, 1, ':');
    sendingTime.insert(19, 1, '.');
}

void NoteUnreadable(std::string* unreadable, std::string_view text)
{
    // Only the first unreadable text of a message is kept.
    if (unreadable != nullptr && unreadable->empty()) {
        unreadable->assign(text);
    }
}

// The same for a date read as a number, by its digits.
void NoteUnreadableNumber(std::string* unreadable, Fast::uint64 value)
{
    char digits[24];
    NoteUnreadable(
        unreadable, std::string_view(digits, std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
}

// Network delay of a SendingTime value to the receive time read by now(). Readable sending
// times of more than 16 characters become the reference time; an unreadable one is noted.
template <typename Now>
int64_t NetDelay(Fast::uint64 sendingTime, bool& hasReference, int64_t& reference, Now now, std::string* unreadable)
{
    const auto asSigned = static_cast<int64_t>(sendingTime);
    // 10'000'000'000'000'000 is the smallest 17-digit value, so anything below has at most 16
    // digits and gives no delay and no new reference.
    if (asSigned >= 0 && asSigned < 10'000'000'000'000'000) {
        return 0; // 16 digits or fewer
    }
    int64_t parsed = 0;
    if (asSigned < 0 || !ParseDateTimeNumber(sendingTime, parsed)) {
        char digits[24];
        const std::string_view text = SendingTimeDigits(sendingTime, digits);
        // Only a negative value reaches here with 16 or fewer characters, and it is not noted.
        if (text.size() <= 16) {
            return 0;
        }
        NoteUnreadable(unreadable, text);
        return 0;
    }
    // The reference lives in the caller across messages: a message without a readable long sending
    // time keeps the previous one.
    hasReference = true;
    reference = parsed;
    // now() runs only here, so the receive time is read only for a readable sending time.
    return now() - parsed;
}

// Book-entry deletions of one message in the map of the free functions or in the hunter's
// reused list (a message holds few of them).
void AddDeletion(Deletions& deletions, uint64_t key)
{
    // Map form, used by the free functions with a fresh map per message.
    ++deletions[key];
}
const uint64_t* FindDeletions(const Deletions& deletions, uint64_t key)
{
    const auto found = deletions.find(key);
    return found != deletions.end() ? &found->second : nullptr;
}
using DeletionList = std::vector<std::pair<uint64_t, uint64_t>>;
void AddDeletion(DeletionList& deletions, uint64_t key)
{
    // Linear search, suited to the few deletions of one message.
    for (auto& [k, count] : deletions) {
        if (k == key) {
            ++count;
            return;
        }
    }
    deletions.emplace_back(key, 1);
}
const uint64_t* FindDeletions(const DeletionList& deletions, uint64_t key)
{
    for (const auto& [k, count] : deletions) {
        if (k == key) {
            return &count;
        }
    }
    return nullptr;
}

template <typename DeletionsT>
bool EntrySuitable(const RoleFields& entry, DeletionsT& deletions)
{
    // Without an entry type the entry does not count; only types '0', '1' and '2' can count.
    const Field* typeField = entry[GapHunter::kMDEntryType];
    if (typeField == nullptr) {
        return false;
    }
    const Fast::StringBuffer& type = typeField->toString();
    if (!IsSuitableMDEntryType(std::string_view(type.c_str(), type.size()))) {
        return false;
    }
    Fast::uint64 securityId = 0;
    // A missing SecurityID counts as 0.
    entry.getUnsignedInteger(GapHunter::kSecurityID, securityId);
    Fast::uint64 action = 0;
    if (!entry.getUnsignedInteger(GapHunter::kMDUpdateAction, action)) {
        return true;
    }
    // Deletions are counted per security and entry-type character.
    const uint64_t key = securityId << 8 | type.data()[0];
    // A deletion (action 2) never counts itself but lowers the depth for later entries of the same
    // key.
    if (action == 2) {
        AddDeletion(deletions, key);
        return false;
    }
    if (action > 2) {
        return true;
    }
    Fast::uint64 depth = 0;
    Fast::uint64 level = 0;
    entry.getUnsignedInteger(GapHunter::kMarketDepth, depth);
    entry.getUnsignedInteger(GapHunter::kMDPriceLevel, level);
    // Without a usable depth or level the entry counts.
    if (depth == 0 || level == 0) {
        return true;
    }
    if (action == 1 && level == depth) {
        return false;
    }
    const uint64_t* deleted = FindDeletions(deletions, key);
    // Example: depth 10 after 2 earlier deletions of the key counts level 7 but not level 8, since
    // 8 < 10 - 2 fails.
    return deleted == nullptr || level < depth - *deleted;
}

// Delay of one entry to the reference time: its MDEntryDate and MDEntryTime, each in place
// of the reference's own when absent.
int64_t EntryDelay(const RoleFields& entry, bool hasReference, int64_t reference, std::string* unreadable)
{
    if (!hasReference) {
        return 0;
    }
    // Floor division, so a negative reference still splits into a day and a non-negative time of
    // day. Example: -1 gives day -1 and time kMicrosPerDay - 1.
    const int64_t referenceDays = reference >= 0 ? reference / kMicrosPerDay : -((-reference - 1) / kMicrosPerDay) - 1;
    int64_t days = referenceDays;
    int64_t time = reference - referenceDays * kMicrosPerDay;
    Fast::uint64 date = 0;
    const bool hasDate = entry.getUnsignedInteger(GapHunter::kMDEntryDate, date);
    // An absent date keeps the reference's day; an unreadable one gives delay 0 and is noted.
    if (hasDate && !ParseDateNumber(date, days)) {
        NoteUnreadableNumber(unreadable, date);
        return 0;
    }
    Fast::uint64 value = 0;
    if (entry.getUnsignedInteger(GapHunter::kMDEntryTime, value) && !ParseTimeOfDayNumber(value, 9, time)) {
        // fewer than 9 digits: the hour lost its leading zero
        char digits[32];
        // start sits 9 characters in, leaving room for up to 9 padding zeros in front; a value of
        // 9 or more digits is shown unpadded.
        char* start = digits + 9;
        char* end = std::to_chars(start, digits + sizeof digits, value).ptr;
        while (end - start < 9) {
            *--start = '0';
        }
        NoteUnreadable(unreadable, std::string_view(start, static_cast<size_t>(end - start)));
        return 0;
    }
    // Positive when the entry is earlier than the reference.
    const int64_t delay = reference - (days * kMicrosPerDay + time);
    // When MDEntryDate is absent, date is still 0, so "0" is noted.
    if (delay >= kMaxGateDelay || delay <= -kMaxGateDelay) {
        // only a date can be that far off
        NoteUnreadableNumber(unreadable, date);
        return 0;
    }
    return delay;
}

// Gate delay of a message whose top-level fields are given.
template <typename RoleOf, typename DeletionsT>
int64_t GateDelay(const RoleFields& message, const RoleOf& roleOf, DeletionsT& deletions, bool hasReference,
    int64_t reference, std::string* unreadable)
{
    // Only 'X' messages with an MDEntries sequence have a gate delay.
    if (!IsType(MessageTypeOf(message), 'X') || message[GapHunter::kMDEntries] == nullptr) {
        return 0;
    }
    // Each delay stays below kMaxGateDelay in magnitude, so the 128-bit sum cannot overflow, and
    // the average fits back in 64 bits.
    __int128 sum = 0;
    int64_t count = 0;
    // deletions persists across this loop, so an entry sees only deletions from earlier entries of
    // the same message.
    for (const Fast::Messages::FieldSetCPtr& entry : *message[GapHunter::kMDEntries]->toSequence()) {
        const RoleFields fields(*entry, GapHunter::kMDEntryType, GapHunter::kMDEntryTime, roleOf);
        if (EntrySuitable(fields, deletions)) {
            sum += EntryDelay(fields, hasReference, reference, unreadable);
            ++count;
        }
    }
    // Entries whose delay was unreadable still count, with 0. Division truncates toward zero:
    // delays 3 and 4 give 3.
    return count != 0 ? static_cast<int64_t>(sum / count) : 0;
}

RoleFields TopFields(const FieldSet& message)
{
    // Reads names on every call, with no cache.
    return RoleFields(message, GapHunter::kMessageType, GapHunter::kMDEntries, RolesByName());
}

// The SendingTime digits of a message whose top-level fields are given; text stays as it is
// without one.
void ReadSendingTime(const RoleFields& fields, std::string& text)
{
    Fast::uint64 value = 0;
    if (fields.getUnsignedInteger(GapHunter::kSendingTime, value)) {
        char digits[24];
        text.assign(SendingTimeDigits(value, digits));
    }
}

int64_t NowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

void DecodeSendingTime(const Fast::Messages::FieldSet& message, std::string& text)
{
    ReadSendingTime(TopFields(message), text);
}

uint64_t GetMsgSeqNum(const Fast::Messages::Message& message, std::string& sendingTime)
{
    const RoleFields fields = TopFields(message);
    const Fast::StringBuffer* type = MessageTypeOf(fields);
    // Resets ('4') and untyped messages give kNone; a numbered type without MsgSeqNum also gives
    // kNone, its preset.
    if (type == nullptr || IsType(type, '4')) {
        return GapHunter::kNone;
    }
    Fast::uint64 seq = GapHunter::kNone;
    fields.getUnsignedInteger(GapHunter::kMsgSeqNum, seq);
    ReadSendingTime(fields, sendingTime);
    return seq;
}

bool IsSequenceReset(const Fast::Messages::Message& message, uint64_t& newSeqNo, std::string& sendingTime)
{
    const RoleFields fields = TopFields(message);
    if (!IsType(MessageTypeOf(fields), '4')) {
        return false;
    }
    Fast::uint64 value = 0;
    // newSeqNo keeps the caller's value when the field is absent.
    if (fields.getUnsignedInteger(GapHunter::kNewSeqNo, value)) {
        newSeqNo = value;
    }
    ReadSendingTime(fields, sendingTime);
    return true;
}

int64_t CalcNetDelay(std::string& sendingTime, boost::posix_time::ptime& ptSendingTime,
    const boost::posix_time::ptime& receiveTime, std::string* unreadable)
{
    // The text form follows the same rule as NetDelay. A longer text is separated for the reports
    // whether or not it parsed.
    if (sendingTime.size() <= 16) {
        return 0;
    }
    int64_t parsed = 0;
    const bool readable = ParseUndelimitedDateTime(sendingTime, parsed);
    if (!readable) {
        NoteUnreadable(unreadable, sendingTime);
    }
    Separate(sendingTime);
    if (!readable) {
        return 0;
    }
    // ptSendingTime is set only for a readable time; a special (unset) ptime means no reference to
    // CalcDelayImpl and CalcGateDelay.
    ptSendingTime = FromMicros(parsed);
    return ToMicros(receiveTime) - parsed;
}

int64_t CalcDelayImpl(
    const Fast::Messages::FieldSet& entry, const boost::posix_time::ptime& ptSendingTime, std::string* unreadable)
{
    const RoleFields fields(entry, GapHunter::kMDEntryType, GapHunter::kMDEntryTime, RolesByName());
    const bool hasReference = !ptSendingTime.is_special();
    return EntryDelay(fields, hasReference, hasReference ? ToMicros(ptSendingTime) : 0, unreadable);
}

bool IsSuitableMDEntryType(std::string_view type)
{
    return type.size() == 1 && (type[0] == '0' || type[0] == '1' || type[0] == '2');
}

bool IsSuitable(const Fast::Messages::FieldSet& entry, Deletions& deletions)
{
    return EntrySuitable(RoleFields(entry, GapHunter::kMDEntryType, GapHunter::kMDEntryTime, RolesByName()), deletions);
}

int64_t CalcGateDelay(
    const Fast::Messages::Message& message, const boost::posix_time::ptime& ptSendingTime, std::string* unreadable)
{
    // A fresh map, so deletions count within this one message only.
    Deletions deletions;
    const bool hasReference = !ptSendingTime.is_special();
    return GateDelay(TopFields(message), RolesByName(), deletions, hasReference,
        hasReference ? ToMicros(ptSendingTime) : 0, unreadable);
}

// Reads the wall clock at most once per message, and only on first use; a time given from outside
// is used as it is.
class GapHunter::ReceiveTime
{
public:
    ReceiveTime() = default;
    explicit ReceiveTime(const boost::posix_time::ptime& time)
        : known_(true)
        , micros_(ToMicros(time))
    {}

    int64_t Micros()
    {
        if (!known_) {
            micros_ = NowMicros();
            known_ = true;
        }
        return micros_;
    }
    boost::posix_time::ptime Time() { return FromMicros(Micros()); }

private:
    bool known_ = false;
    int64_t micros_ = 0;
};

// The two unnamed bool parameters are ignored. With check_order each gap prints at once; otherwise
// GapDelayedPrinter holds it, and its worker starts here.
GapHunter::GapHunter(bool, bool, Log::LockWriter& out, std::shared_ptr<MessageCounter> msgCounter,
    const std::string& feedName, int64_t delay, const BrenwickFlags& flags, Log::LockLogger& logger)
    : QuendalMessageConsumer(logger)
    , pMsgCounter_(std::move(msgCounter))
    , groupMsgCounter_(out, delay)
    , handler_flags_(flags)
    , out_(out)
    , feedName_(feedName)
{
    if (handler_flags_.check_order) {
        pPrinter_ = std::make_unique<GapPrinter>(feedName, out, logger);
    } else {
        pPrinter_ = std::make_unique<GapDelayedPrinter>(feedName, out, logger);
    }
    if (handler_flags_.stat_collector) {
        // Started only when statistics are collected, the only case in which CollectStats feeds
        // it.
        groupMsgCounter_.Start();
    }
}

GapHunter::~GapHunter()
{
    // The delayed printer prints what it still holds before the counter and writer go.
    pPrinter_.reset();
    // CheckReport runs under the writer's lock, as at each other call here.
    std::lock_guard<Log::LockWriter> lock(out_);
    CheckReport();
}

bool GapHunter::consumeMessage(Fast::template_id_t, Fast::Messages::Message& message)
{
    return consumeMessage(message);
}

bool GapHunter::consumeMessage(Fast::Messages::Message& message)
{
    ReceiveTime receiveTime;
    if (exdata_buffer_ && exdata_buffer_->size() != 0) {
        exdata_buffer_->clear(); // nothing prints them here
    }
    ++receivedPackets_;
    // roles_ is reused across messages, so role lookups are shared by all messages of the hunter.
    const CachedRoles roleOf { roles_ };
    const RoleFields fields(message, kMessageType, kMDEntries, roleOf);

    // The sequence number and sending time of every numbered message; none for sequence resets
    // and messages without MessageType.
    currentSeqNum_ = kNone;
    currentHasSendingTime_ = false;
    const Fast::StringBuffer* type = MessageTypeOf(fields);
    if (type != nullptr && !IsType(type, '4')) {
        // A missing MsgSeqNum leaves kNone. A missing SendingTime leaves currentSendingTime_ at
        // its old value, which is then never read.
        fields.getUnsignedInteger(kMsgSeqNum, currentSeqNum_);
        currentHasSendingTime_ = fields.getUnsignedInteger(kSendingTime, currentSendingTime_);
    }

    // The delays are needed for statistics, and until the first unreadable time is reported.
    int64_t netDelay = 0;
    int64_t gateDelay = 0;
    // Once the unreadable time is reported with statistics off, no delay is computed at all.
    if (handler_flags_.stat_collector || !timeErrorReported_) {
        // Cleared per message, so each message notes its own first unreadable time.
        unreadableTime_.clear();
        if (currentHasSendingTime_) {
            netDelay = NetDelay(
                currentSendingTime_, hasReferenceTime_, referenceTime_,
                [&] { return handler_flags_.stat_collector && !handler_flags_.from_file ? receiveTime.Micros() : 0; },
                &unreadableTime_);
        }
        deletions_.clear();
        // Uses the reference just set, or the one left by an earlier message.
        gateDelay = GateDelay(fields, roleOf, deletions_, hasReferenceTime_, referenceTime_, &unreadableTime_);
        if (!unreadableTime_.empty() && !timeErrorReported_) {
            timeErrorReported_ = true;
            // Reported once per hunter; later unreadable times stay silent.
            LogError(logger_, "Unreadable time, its delay counts as 0: ", feedName_ + ", " + unreadableTime_);
        }
    }

    if (handler_flags_.stat_collector) {
        CollectStats(netDelay, gateDelay);
    }
    if (handler_flags_.analyse_gaps || handler_flags_.from_file) {
        // Passes the lazy receive time, so the clock is read only when a gap, duplicate or
        // out-of-order message needs it.
        CheckGap(message, receiveTime);
    }
    return true;
}

// Empty when the message has no SendingTime.
std::string GapHunter::SendingTimeText(bool present, uint64_t raw) const
{
    std::string text;
    if (present) {
        char digits[24];
        text.assign(SendingTimeDigits(raw, digits));
        Separate(text);
    }
    return text;
}

void GapHunter::Accept()
{
    // Only accepted messages move prev forward and enter the seen set.
    prevSeqNum_ = currentSeqNum_;
    prevHasSendingTime_ = currentHasSendingTime_;
    prevSendingTime_ = currentSendingTime_;
    msgSeqNums_.Insert(currentSeqNum_);
}

void GapHunter::CheckGap(const Fast::Messages::Message& message, const boost::posix_time::ptime& receiveTime)
{
    // A given receive time: no clock read.
    ReceiveTime time(receiveTime);
    CheckGap(message, time);
}

void GapHunter::CheckGap(const Fast::Messages::Message& message, ReceiveTime& receiveTime)
{
    const uint64_t cur = currentSeqNum_;
    const uint64_t prev = prevSeqNum_;
    // Only a reset changes state: numbering restarts and the seen set empties, so the next
    // numbered message is accepted without a gap. Other unnumbered messages are ignored.
    if (cur == kNone) {
        uint64_t newSeqNo = 0;
        std::string sendingTime;
        if (IsSequenceReset(message, newSeqNo, sendingTime)) {
            prevSeqNum_ = kNone;
            currentSeqNum_ = kNone;
            msgSeqNums_.Clear();
            std::lock_guard<Log::LockWriter> lock(out_);
            // NewSeqNo prints as 0 when the field is absent.
            out_ << sendingTime << " SequenceReset, NewSeqNo= " << newSeqNo << std::endl;
            CheckReport();
        }
        return;
    }
    // Example: prev 10 and cur 11 is accepted; cur 14 is a gap of 3 (11 to 13); cur 10 or less is
    // a duplicate or out of order.
    if (prev == kNone || cur == prev + 1) {
        Accept();
        return;
    }
    if (cur > prev) {
        Gap gap;
        gap.receiveTime_ = receiveTime.Time();
        gap.beginSendingTime_ = SendingTimeText(prevHasSendingTime_, prevSendingTime_);
        gap.endSendingTime_ = SendingTimeText(currentHasSendingTime_, currentSendingTime_);
        gap.beginSeqNum_ = prev;
        gap.endSeqNum_ = cur;
        // The count between the two numbers, both excluded; late arrivals lower it later.
        gap.size_ = cur - prev - 1;
        pPrinter_->OnGap(gap, receivedPackets_);
        Accept();
        return;
    }
    // A number at or below prev is not accepted: prev and the seen set stay, so the next message
    // is still compared with the highest accepted number.
    const std::string sendingTime = SendingTimeText(currentHasSendingTime_, currentSendingTime_);
    // Out-of-order numbers are not inserted, so a second copy of a late number is again reported
    // out of order.
    if (msgSeqNums_.Contains(cur)) {
        pPrinter_->OnDuplicate(receiveTime.Time(), sendingTime, prev, cur);
    } else {
        pPrinter_->OnOutOfOrder(receiveTime.Time(), sendingTime, prev, cur);
    }
}

void GapHunter::CollectStats(int64_t netDelay, int64_t gateDelay)
{
    // File run: each message writes its sending time and gate delay as one line, and the shared
    // counter gets net delay 0.
    if (handler_flags_.from_file) {
        const std::string sendingTime = SendingTimeText(currentHasSendingTime_, currentSendingTime_);
        {
            std::lock_guard<Log::LockWriter> lock(out_);
            out_ << sendingTime << ", " << gateDelay << std::endl;
            CheckReport();
        }
        if (pMsgCounter_) {
            pMsgCounter_->Add(0, gateDelay);
        }
        return;
    }
    // Live run: both counters get both delays.
    groupMsgCounter_.Add(netDelay, gateDelay);
    if (pMsgCounter_) {
        pMsgCounter_->Add(netDelay, gateDelay);
    }
}
