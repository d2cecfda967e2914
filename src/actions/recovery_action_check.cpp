#include "src/actions/recovery_action_check.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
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

struct Replayed
{
    uint64_t line = 0;
    std::string text;
    bool received = false;
};

} // namespace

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

    std::ifstream recovery(config_.tcp_recovery_file);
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
    std::ifstream incremental(config_.incremental_files.front());
    if (!incremental.is_open()) {
        error("Can't open log file: ", config_.incremental_files.front());
    }

    // The records of begin, begin + 1, ... in the order they were written; the first number
    // whose record is missing ends the search.
    std::vector<Replayed> replayed;
    std::unordered_map<std::string, size_t> bySeqNum; // one record a number: expected moves on
    int64_t expected = begin_seqno_;
    uint64_t lineNumber = 0;
    std::string line;
    while (expected <= end_seqno_ && std::getline(recovery, line)) {
        ++lineNumber;
        for (const MessageObject& message : MessagesOfLine(line, true)) {
            if (expected > end_seqno_ || message.seqNum != std::to_string(expected)) {
                continue;
            }
            bySeqNum.emplace(message.seqNum, replayed.size());
            replayed.push_back({ lineNumber, std::string(message.text), false });
            ++expected;
        }
    }

    // One pass over the incremental output finds every replayed message it holds.
    while (!replayed.empty() && std::getline(incremental, line)) {
        for (const MessageObject& message : MessagesOfLine(line, false)) {
            const auto wanted = bySeqNum.find(std::string(message.seqNum));
            if (wanted != bySeqNum.end() && replayed[wanted->second].text == message.text) {
                replayed[wanted->second].received = true;
            }
        }
    }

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
