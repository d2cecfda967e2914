#include "src/actions/recovery_action_check.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

struct Replayed
{
    uint64_t line = 0;
    std::string text;
    bool received = false;
};

struct Record
{
    uint64_t offset = 0; // of the message in the file: orders the records
    uint64_t line = 0;
    std::string text;
};

using Records = std::map<int64_t, std::vector<Record>>;

// Where a live message stands in the output: its text is read back only when it may be the
// one looked for, so the messages kept take little memory.
struct LiveMessage
{
    uint64_t offset = 0;
    size_t length = 0;
    size_t hash = 0;
};

size_t Hash(std::string_view text)
{
    return std::hash<std::string_view> {}(text);
}

bool Holds(std::istream& in, const LiveMessage& at, std::string_view text)
{
    if (at.length != text.size() || at.hash != Hash(text)) {
        return false;
    }
    std::string bytes(at.length, '\0');
    in.clear();
    in.seekg(static_cast<std::streamoff>(at.offset));
    return in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) && bytes == text;
}

// The first record of number n after the position after (anywhere when empty).
const Record* FirstAfter(const Records& records, int64_t n, std::optional<uint64_t> after)
{
    const auto it = records.find(n);
    if (it == records.end()) {
        return nullptr;
    }
    for (const Record& record : it->second) {
        if (!after || record.offset > *after) {
            return &record;
        }
    }
    return nullptr;
}

uint64_t FileSize(std::istream& in)
{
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

} // namespace

struct RecoveryCheckProgress::Files
{
    explicit Files(int64_t window)
        : window(window)
    {}

    // The lowest number kept: none below at most window below the highest number read.
    int64_t Lowest(int64_t highest) const
    {
        int64_t lowest = 0;
        if (__builtin_sub_overflow(highest, window, &lowest) || __builtin_add_overflow(lowest, 1, &lowest)) {
            return floor;
        }
        return std::max(floor, lowest);
    }
    bool Keeps(int64_t n, int64_t highest) const { return n >= Lowest(highest) && n <= ceiling; }

    int64_t window;
    int64_t floor = INT64_MIN; // numbers below it are not needed any more
    int64_t checked = INT64_MIN; // above the begin of every check run
    int64_t ceiling = INT64_MAX; // nor above it
    bool keepLive = true; // live messages are kept for the checks to come

    uint64_t recoveryRead = 0; // bytes of whole lines
    uint64_t recoveryLines = 0;
    int64_t recoveryHighest = INT64_MIN;
    Records records;

    uint64_t liveRead = 0;
    int64_t liveHighest = INT64_MIN;
    std::multimap<int64_t, LiveMessage> live;
};

RecoveryCheckProgress::RecoveryCheckProgress(int64_t window)
    : files_(std::make_unique<Files>(window))
{}

RecoveryCheckProgress::~RecoveryCheckProgress() = default;

std::shared_ptr<void> RecoveryCheckProgress::Queued(int64_t begin)
{
    std::lock_guard lock(mutex_);
    queued_.insert(begin);
    return std::shared_ptr<void>(nullptr, [self = shared_from_this(), begin](void*) {
        std::lock_guard lock(self->mutex_);
        self->queued_.erase(self->queued_.find(begin));
    });
}

RecoveryAction::RecoveryAction(Log::LockLogger& logger)
    : logger_(logger)
{}

RecoveryAction::~RecoveryAction()
{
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

void RecoveryAction::Run()
{
    const auto error = [this](const auto&... parts) {
        std::lock_guard lock(logger_);
        logger_ << Log::Error;
        (logger_ << ... << parts);
        logger_ << std::endl;
    };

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
    std::ifstream incremental(config_.incremental_files.front(), std::ios::binary);
    if (!incremental.is_open()) {
        error("Can't open log file: ", config_.incremental_files.front());
    }

    // A check that starts below what the group's earlier checks kept reads both files whole.
    RecoveryCheckProgress::Files once(INT64_MAX);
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

    // The records of the recovery file not read by the checks before, and those of its last
    // line while that line is not whole.
    Records lastLine;
    if (recovery.is_open()) {
        if (FileSize(recovery) < files->recoveryRead) { // written anew
            files->recoveryRead = files->recoveryLines = 0;
            files->records.clear();
        }
        ReadNewLines(recovery, files->recoveryRead, [&](std::string_view line, uint64_t offset, bool whole) {
            Records& into = whole ? files->records : lastLine;
            for (const MessageObject& message : MessagesOfLine(line, true)) {
                const std::optional<int64_t> n = MessageNumber(message.seqNum);
                if (!n) {
                    continue;
                }
                files->recoveryHighest = std::max(files->recoveryHighest, *n);
                if (files->Keeps(*n, files->recoveryHighest)) {
                    into[*n].push_back({ offset + static_cast<uint64_t>(message.text.data() - line.data()),
                        files->recoveryLines + 1, std::string(message.text) });
                }
            }
            if (whole) {
                files->recoveryRead = offset + line.size() + 1;
                ++files->recoveryLines;
            }
        });
    }

    // The records of begin, begin + 1, ... in the order they were written; the first number
    // whose record is missing ends the search.
    std::vector<Replayed> replayed;
    std::map<int64_t, size_t> bySeqNum;
    std::optional<uint64_t> after;
    for (int64_t n = begin_seqno_; recovery.is_open() && n <= end_seqno_; ++n) {
        const Record* record = FirstAfter(files->records, n, after);
        if (!record) {
            record = FirstAfter(lastLine, n, after);
        }
        if (!record) {
            break;
        }
        after = record->offset;
        bySeqNum.emplace(n, replayed.size());
        replayed.push_back({ record->line, record->text, false });
        if (n == INT64_MAX) {
            break;
        }
    }

    // The live messages written since the check before are compared as they are read, and
    // kept for the checks to come; those read before are looked up.
    if (incremental.is_open()) {
        if (FileSize(incremental) < files->liveRead) {
            files->liveRead = 0;
            files->live.clear();
        }
        ReadNewLines(incremental, files->liveRead, [&](std::string_view line, uint64_t offset, bool whole) {
            for (const MessageObject& message : MessagesOfLine(line, false)) {
                const std::optional<int64_t> n = MessageNumber(message.seqNum);
                if (!n) {
                    continue;
                }
                const auto wanted = bySeqNum.find(*n);
                if (wanted != bySeqNum.end() && replayed[wanted->second].text == message.text) {
                    replayed[wanted->second].received = true;
                }
                if (!whole || !files->keepLive) {
                    continue;
                }
                files->liveHighest = std::max(files->liveHighest, *n);
                if (files->Keeps(*n, files->liveHighest)) {
                    files->live.emplace(*n,
                        LiveMessage { offset + static_cast<uint64_t>(message.text.data() - line.data()),
                            message.text.size(), Hash(message.text) });
                }
            }
            if (whole) {
                files->liveRead = offset + line.size() + 1;
            }
        });
        for (auto& [n, index] : bySeqNum) {
            Replayed& message = replayed[index];
            const auto [from, to] = files->live.equal_range(n);
            for (auto kept = from; !message.received && kept != to; ++kept) {
                message.received = Holds(incremental, kept->second, message.text);
            }
        }
    }

    // The checks to come start above this one's begin, or at the begin of one queued.
    if (files != &once) {
        files->checked = std::max(files->checked, begin_seqno_ == INT64_MAX ? begin_seqno_ : begin_seqno_ + 1);
        const std::multiset<int64_t>& queued = config_.progress->queued_;
        files->floor = std::max(
            files->floor, queued.empty() ? files->checked : std::min(*queued.begin(), files->checked));
    }
    files->records.erase(files->records.begin(), files->records.lower_bound(files->Lowest(files->recoveryHighest)));
    files->live.erase(files->live.begin(), files->live.lower_bound(files->Lowest(files->liveHighest)));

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
