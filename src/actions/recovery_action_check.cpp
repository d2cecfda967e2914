#include "src/actions/recovery_action_check.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform.h"

namespace Actions {

namespace {

constexpr size_t npos = std::string_view::npos;

// Index just after the string that starts at s[i] (a quote), or npos when it does not end.
size_t SkipString(std::string_view s, size_t i)
{
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
        } else if (s[i] == '"') {
            return i + 1;
        }
    }
    return npos;
}

size_t SkipBlanks(std::string_view s, size_t i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) {
        ++i;
    }
    return i;
}

// Index just after the value that starts at s[i], or npos when it does not end.
size_t SkipValue(std::string_view s, size_t i)
{
    if (i >= s.size()) {
        return npos;
    }
    if (s[i] == '"') {
        return SkipString(s, i);
    }
    if (s[i] == '{' || s[i] == '[') {
        int depth = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == '"') {
                i = SkipString(s, i);
                if (i == npos) {
                    return npos;
                }
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) {
                    return i + 1;
                }
            }
            ++i;
        }
        return npos;
    }
    while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ') {
        ++i;
    }
    return i;
}

// The raw text of the value of a member of object (its own members only, not nested ones).
std::string_view Member(std::string_view object, std::string_view key)
{
    size_t i = SkipBlanks(object, 1);
    while (i < object.size() && object[i] == '"') {
        const size_t keyEnd = SkipString(object, i);
        if (keyEnd == npos) {
            return {};
        }
        const std::string_view name = object.substr(i + 1, keyEnd - i - 2);
        i = SkipBlanks(object, keyEnd);
        if (i >= object.size() || object[i] != ':') {
            return {};
        }
        const size_t valueStart = SkipBlanks(object, i + 1);
        const size_t valueEnd = SkipValue(object, valueStart);
        if (valueEnd == npos) {
            return {};
        }
        if (name == key) {
            return object.substr(valueStart, valueEnd - valueStart);
        }
        i = SkipBlanks(object, valueEnd);
        if (i >= object.size() || object[i] != ',') {
            return {};
        }
        i = SkipBlanks(object, i + 1);
    }
    return {};
}

} // namespace

std::vector<MessageObject> MessagesOfLine(std::string_view line, bool recordsGoOn)
{
    std::vector<std::pair<size_t, size_t>> objects; // start, end
    std::vector<size_t> open;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            i = SkipString(line, i);
            if (i == npos) {
                break;
            }
            --i;
        } else if (c == '{') {
            open.push_back(i);
        } else if (c == '}' && !open.empty()) {
            objects.emplace_back(open.back(), i + 1);
            open.pop_back();
        }
    }
    if (!recordsGoOn && !open.empty()) {
        const size_t cut = open.front();
        std::erase_if(objects, [cut](const auto& object) { return object.first > cut; });
    }
    std::sort(objects.begin(), objects.end());
    std::vector<MessageObject> messages;
    size_t coveredUntil = 0;
    for (const auto& [start, end] : objects) {
        if (start < coveredUntil) {
            continue; // inside a message already taken
        }
        const std::string_view object = line.substr(start, end - start);
        const std::string_view seqNum = Member(object, "MsgSeqNum");
        if (seqNum.empty() || seqNum.find_first_not_of("0123456789") != npos) {
            continue;
        }
        const std::string_view type = Member(object, "MessageType");
        if (type == "\"A\"" || type == "\"5\"") {
            continue;
        }
        messages.push_back({ object, seqNum });
        coveredUntil = end;
    }
    return messages;
}

std::optional<int64_t> MessageNumber(std::string_view digits)
{
    if (digits.size() > 18 || (digits.size() > 1 && digits.front() == '0')) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

namespace {

using TextHash = uint32_t;

TextHash Hash(std::string_view text)
{
    return static_cast<TextHash>(std::hash<std::string_view> {}(text));
}

// Where a message stands in a file: its text is read back when it is needed, so what is kept
// per message is small.
struct Place
{
    uint64_t offset = 0;
    uint32_t length = 0; // no decoded message comes near 4 GiB
    TextHash hash = 0;
};

Place PlaceOf(std::string_view text, std::string_view line, uint64_t lineOffset)
{
    return { lineOffset + static_cast<uint64_t>(text.data() - line.data()), static_cast<uint32_t>(text.size()),
        Hash(text) };
}

struct Replayed
{
    uint64_t line = 0;
    std::string text;
    TextHash hash = 0;
    uint64_t seenAt = 0; // position in the live output of a copy compared as read, 0: none
    bool received = false;
};

struct Record
{
    Place place; // its offset orders the records of a number
    uint64_t line = 0;
};

using Records = std::map<int64_t, std::vector<Record>>;

// The first record of number n after the position after (anywhere when empty).
const Record* FirstAfter(const Records& records, int64_t n, std::optional<uint64_t> after)
{
    const auto it = records.find(n);
    if (it == records.end()) {
        return nullptr;
    }
    for (const Record& record : it->second) {
        if (!after || record.place.offset > *after) {
            return &record;
        }
    }
    return nullptr;
}

// The live messages kept, by number. A message's position is the count of messages read
// before it in the output, plus one: those that fall the window or more behind the newest
// are dropped in the order they were read, whatever their numbers.
class LiveMessages
{
public:
    struct Kept
    {
        uint64_t position;
        Place place;
    };

    void Add(int64_t n, uint64_t position, const Place& place, uint64_t window)
    {
        byNumber_.emplace(n, Kept { position, place });
        order_.emplace_back(n, position);
        while (position - order_.front().second >= window) {
            const auto [oldest, at] = order_.front();
            // Of a number, the first kept is the oldest.
            if (const auto it = byNumber_.lower_bound(oldest); it != byNumber_.end() && it->second.position == at) {
                byNumber_.erase(it);
            }
            order_.pop_front();
        }
    }

    void DropBelow(int64_t floor)
    {
        byNumber_.erase(byNumber_.begin(), byNumber_.lower_bound(floor));
        while (!order_.empty() && order_.front().first < floor) {
            order_.pop_front();
        }
    }

    void Clear()
    {
        byNumber_.clear();
        order_.clear();
    }

    auto Of(int64_t n) const { return byNumber_.equal_range(n); }

private:
    std::multimap<int64_t, Kept> byNumber_;
    std::deque<std::pair<int64_t, uint64_t>> order_; // number, position
};

// Reads back texts at known places of a file a block at a time: those one check needs mostly
// stand close together.
class Reread
{
public:
    explicit Reread(std::istream& in)
        : in_(in)
    {}

    // The text at place, or nothing when the file no longer holds it there.
    std::optional<std::string_view> Text(const Place& place)
    {
        if (place.offset < start_ || place.offset + place.length > start_ + block_.size()) {
            block_.resize(std::max<size_t>(place.length, kBlock));
            in_.clear();
            in_.seekg(static_cast<std::streamoff>(place.offset));
            in_.read(block_.data(), static_cast<std::streamsize>(block_.size()));
            block_.resize(static_cast<size_t>(in_.gcount()));
            start_ = place.offset;
            if (block_.size() < place.length) {
                return std::nullopt;
            }
        }
        const std::string_view text = std::string_view(block_).substr(place.offset - start_, place.length);
        if (Hash(text) != place.hash) {
            return std::nullopt;
        }
        return text;
    }

    // Whether text stands at place, or nothing when the file no longer holds what it did there.
    std::optional<bool> Holds(const Place& place, std::string_view text, TextHash hash)
    {
        if (place.length != text.size() || place.hash != hash) {
            return false;
        }
        const std::optional<std::string_view> bytes = Text(place);
        if (!bytes) {
            return std::nullopt;
        }
        return *bytes == text;
    }

private:
    static constexpr size_t kBlock = 64 * 1024;

    std::istream& in_;
    std::string block_;
    uint64_t start_ = 0;
};

uint64_t FileSize(std::istream& in)
{
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

// Hands every line of in from byte read on to line(text, offset, whole) and moves read past
// the whole ones; the last line, when its line end is not written yet, is handed on as not
// whole and read again by the next call.
template <class Line>
void ReadNewLines(std::istream& in, uint64_t read, Line&& line)
{
    in.clear();
    in.seekg(static_cast<std::streamoff>(read));
    std::string text;
    while (std::getline(in, text)) {
        const bool whole = !in.eof();
        line(std::string_view(text), read, whole);
        read += text.size() + 1;
    }
}

// The bytes just before where the reading stopped tell a file rewritten in place.
std::optional<size_t> TailHash(std::istream& in, uint64_t read)
{
    constexpr uint64_t kTail = 4096;
    const uint64_t from = read - std::min(read, kTail);
    std::string bytes(read - from, '\0');
    in.clear();
    in.seekg(static_cast<std::streamoff>(from));
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        return std::nullopt;
    }
    return std::hash<std::string> {}(bytes);
}

// How far the checks have read a file, and what tells whether it is still that file.
struct ReadMark
{
    uint64_t read = 0; // bytes of whole lines
    std::optional<platform::FileIdentity> identity;
    std::optional<size_t> tail;

    // Whether the file open as in, found under its name as identity before it was opened,
    // is the one read so far, grown or not. A file that got shorter, one put in its place,
    // or one rewritten in place with other bytes where the reading stopped is not.
    bool OnlyGrew(std::istream& in, const std::optional<platform::FileIdentity>& now) const
    {
        if (read == 0) {
            return true;
        }
        if (identity && now && *identity != *now) {
            return false;
        }
        return FileSize(in) >= read && tail && TailHash(in, read) == tail;
    }

    void Read(std::istream& in, const std::optional<platform::FileIdentity>& now)
    {
        identity = now;
        tail = TailHash(in, read);
    }
};

} // namespace

struct RecoveryCheckProgress::Files
{
    explicit Files(uint64_t window)
        : window(window)
    {}

    bool Keeps(int64_t n) const { return n >= floor && n <= ceiling; }

    void RecoveryWrittenAnew()
    {
        recoveryMark = {};
        recoveryLines = 0;
        records.clear();
    }

    void LiveWrittenAnew()
    {
        liveMark = {};
        liveMessages = 0;
        live.Clear();
    }

    uint64_t window; // a live message counts among the last window messages of the output
    int64_t floor = INT64_MIN; // numbers below it are not needed any more
    int64_t checked = INT64_MIN; // above the begin of every check run
    int64_t ceiling = INT64_MAX; // nor above it
    bool keepLive = true; // live messages are kept for the checks to come

    ReadMark recoveryMark;
    uint64_t recoveryLines = 0; // whole lines
    Records records;

    ReadMark liveMark;
    uint64_t liveMessages = 0; // of whole lines
    LiveMessages live;
};

RecoveryCheckProgress::RecoveryCheckProgress(int64_t window)
    : files_(std::make_unique<Files>(static_cast<uint64_t>(std::max<int64_t>(window, 1))))
{}

RecoveryCheckProgress::~RecoveryCheckProgress() = default;

std::shared_ptr<void> RecoveryCheckProgress::Queued(int64_t begin)
{
    std::lock_guard lock(queued_mutex_);
    queued_.insert(begin);
    return std::shared_ptr<void>(nullptr, [self = shared_from_this(), begin](void*) {
        std::lock_guard lock(self->queued_mutex_);
        self->queued_.erase(self->queued_.find(begin));
    });
}

RecoveryAction::RecoveryAction(Log::LockLogger& logger)
    : logger_(logger)
{}

RecoveryAction::~RecoveryAction()
{
    if (not_run_) {
        return; // as silent as a check left in the queue
    }
    std::lock_guard lock(logger_);
    logger_ << Log::Info << "TCP Recovery cheched in range: " << begin_seqno_ << " - " << end_seqno_ << std::endl;
}

void RecoveryAction::Init(const RecoveryActionConfig& config)
{
    config_ = config;
}

void RecoveryAction::SetRange(int64_t begin_seqno, int64_t end_seqno)
{
    if (end_seqno < begin_seqno && end_seqno != 0) {
        throw std::invalid_argument("Invalid recovery action range.");
    }
    begin_seqno_ = begin_seqno;
    end_seqno_ = end_seqno == 0 ? begin_seqno + MAX_MSG_NUM : end_seqno;
}

void RecoveryAction::SetLateTurn(std::function<bool()> late_turn)
{
    late_turn_ = std::move(late_turn);
}

void RecoveryAction::Run()
{
    const auto error = [this](const auto&... parts) {
        std::lock_guard lock(logger_);
        logger_ << Log::Error;
        (logger_ << ... << parts);
        logger_ << std::endl;
    };

    // Each file's identity is taken before it is opened: one put in its place in between is
    // read anew by the next check.
    const std::optional<platform::FileIdentity> recoveryIdentity = platform::IdentityOf(config_.tcp_recovery_file);
    std::ifstream recovery(config_.tcp_recovery_file, std::ios::binary);
    if (!recovery.is_open()) {
        error("Can't open log file: ", config_.tcp_recovery_file);
    }
    if (config_.incremental_files.empty()) {
        error("There is no incremental dump files.");
        return;
    }
    // The request has ended, so every message of the range that the feed delivered was taken
    // before now; the live output may still hold the last of them back.
    if (config_.await_incremental) {
        config_.await_incremental();
    }
    const std::optional<platform::FileIdentity> liveIdentity = platform::IdentityOf(config_.incremental_files.front());
    std::ifstream incremental(config_.incremental_files.front(), std::ios::binary);
    if (!incremental.is_open()) {
        error("Can't open log file: ", config_.incremental_files.front());
    }

    // A check that starts below what the group's earlier checks kept reads both files whole.
    RecoveryCheckProgress::Files once(config_.progress ? config_.progress->files_->window : UINT64_MAX);
    once.floor = begin_seqno_;
    once.ceiling = end_seqno_;
    once.keepLive = false;
    RecoveryCheckProgress::Files* files = &once;
    std::unique_lock<std::mutex> lock;
    if (config_.progress) {
        lock = std::unique_lock(config_.progress->mutex_);
        if (begin_seqno_ >= config_.progress->files_->floor) {
            files = config_.progress->files_.get();
        }
    }
    // The check's turn; a late one must not hold a stop up for the checks still waiting.
    if (late_turn_ && late_turn_()) {
        not_run_ = true;
        return;
    }

    // The records of the recovery file not read by the checks before, and those of its last
    // line while that line is not whole. A kept record whose bytes are gone proves the file
    // rewritten where the checks before read it: it is read again from its start before any
    // verdict, once (a file rewritten again meanwhile is left to the next check).
    Records lastLine;
    std::vector<Replayed> replayed;
    std::map<int64_t, size_t> bySeqNum;
    for (int pass = 0; recovery.is_open(); ++pass) {
        if (!files->recoveryMark.OnlyGrew(recovery, recoveryIdentity)) {
            files->RecoveryWrittenAnew();
        }
        lastLine.clear();
        ReadNewLines(recovery, files->recoveryMark.read, [&](std::string_view line, uint64_t offset, bool whole) {
            Records& into = whole ? files->records : lastLine;
            for (const MessageObject& message : MessagesOfLine(line, true)) {
                const std::optional<int64_t> n = MessageNumber(message.seqNum);
                if (n && files->Keeps(*n)) {
                    into[*n].push_back({ PlaceOf(message.text, line, offset), files->recoveryLines + 1 });
                }
            }
            if (whole) {
                files->recoveryMark.read = offset + line.size() + 1;
                ++files->recoveryLines;
            }
        });
        files->recoveryMark.Read(recovery, recoveryIdentity);

        // The records of begin, begin + 1, ... in the order they were written; the first number
        // whose record is missing ends the search.
        replayed.clear();
        bySeqNum.clear();
        bool gone = false;
        Reread recorded(recovery);
        std::optional<uint64_t> after;
        for (int64_t n = begin_seqno_; n <= end_seqno_; ++n) {
            const Record* record = FirstAfter(files->records, n, after);
            if (!record) {
                record = FirstAfter(lastLine, n, after);
            }
            if (!record) {
                break;
            }
            const std::optional<std::string_view> text = recorded.Text(record->place);
            if (!text) {
                gone = true;
                break;
            }
            after = record->place.offset;
            bySeqNum.emplace(n, replayed.size());
            replayed.push_back({ record->line, std::string(*text), record->place.hash });
            if (n == INT64_MAX) {
                break;
            }
        }
        if (!gone) {
            break;
        }
        files->RecoveryWrittenAnew();
        if (pass == 1) {
            break;
        }
    }

    // The live messages written since the check before are compared as they are read, and
    // kept for the checks to come; those read before are looked up. Either counts only among
    // the last window messages of the output. A kept message whose bytes are gone makes the
    // output read again from its start, as the recovery file is.
    for (int pass = 0; incremental.is_open(); ++pass) {
        if (!files->liveMark.OnlyGrew(incremental, liveIdentity)) {
            files->LiveWrittenAnew();
        }
        for (Replayed& message : replayed) {
            message.seenAt = 0;
        }
        uint64_t position = files->liveMessages;
        ReadNewLines(incremental, files->liveMark.read, [&](std::string_view line, uint64_t offset, bool whole) {
            for (const MessageObject& message : MessagesOfLine(line, false)) {
                const std::optional<int64_t> n = MessageNumber(message.seqNum);
                if (!n) {
                    continue;
                }
                ++position;
                const auto wanted = bySeqNum.find(*n);
                if (wanted != bySeqNum.end() && replayed[wanted->second].text == message.text) {
                    replayed[wanted->second].seenAt = position;
                }
                if (whole && files->keepLive && files->Keeps(*n)) {
                    files->live.Add(*n, position, PlaceOf(message.text, line, offset), files->window);
                }
            }
            if (whole) {
                files->liveMark.read = offset + line.size() + 1;
                files->liveMessages = position;
            }
        });
        files->liveMark.Read(incremental, liveIdentity);
        const auto inWindow = [&](uint64_t at) { return at != 0 && position - at < files->window; };
        bool gone = false;
        Reread received(incremental);
        for (auto& [n, index] : bySeqNum) {
            Replayed& message = replayed[index];
            message.received = inWindow(message.seenAt);
            for (auto [kept, to] = files->live.Of(n); !message.received && !gone && kept != to; ++kept) {
                if (inWindow(kept->second.position)) {
                    const std::optional<bool> holds = received.Holds(kept->second.place, message.text, message.hash);
                    gone = !holds;
                    message.received = holds.value_or(false);
                }
            }
        }
        if (!gone) {
            break;
        }
        files->LiveWrittenAnew();
        if (pass == 1) {
            break;
        }
    }

    // The checks to come start above this one's begin, or at the begin of one queued.
    if (files != &once) {
        files->checked = std::max(files->checked, begin_seqno_ == INT64_MAX ? begin_seqno_ : begin_seqno_ + 1);
        std::lock_guard queuedLock(config_.progress->queued_mutex_);
        const std::multiset<int64_t>& queued = config_.progress->queued_;
        files->floor = std::max(
            files->floor, queued.empty() ? files->checked : std::min(*queued.begin(), files->checked));
    }
    files->records.erase(files->records.begin(), files->records.lower_bound(files->floor));
    files->live.DropBelow(files->floor);

    for (const Replayed& message : replayed) {
        if (!message.received) {
            error("ERROR: Recovery message not found in Incremental dump file!", " Line: ", message.line,
                ", Recovery msg: ", message.text);
        }
    }
    if (replayed.empty()) {
        error("ERROR: There is no message with MsgSeqNum = ", begin_seqno_, " in recovery dump.");
    }
}

} // namespace Actions
