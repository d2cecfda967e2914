// Random runs of one feed group's checks over files that grow as a live run writes them, each
// verdict compared with a plain reading of both files whole at the time the check runs.
#include "src/actions/recovery_action_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/recovery_check_errors.h"
#include "support/temp_dir.h"

namespace {

using testfast::TempDir;

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// The check read as it is written for one range: the first record of begin in the recovery
// file, then the first of begin + 1 after it, and so on up to end; each found when the
// incremental output holds the same message among its last window messages.
std::string WholeReading(
    const std::string& recovered, const std::string& live, int64_t begin, int64_t end, uint64_t window)
{
    struct Replayed
    {
        size_t line;
        int64_t seq;
        std::string text;
    };
    std::vector<Replayed> replayed;
    int64_t n = begin;
    size_t lineNo = 0;
    for (const std::string_view line : Lines(recovered)) {
        ++lineNo;
        for (const Actions::MessageObject& message : Actions::MessagesOfLine(line, true)) {
            if (n <= end && Actions::MessageNumber(message.seqNum) == n) {
                replayed.push_back({ lineNo, n, std::string(message.text) });
                ++n;
            }
        }
    }
    std::vector<std::pair<int64_t, std::string_view>> received;
    for (const std::string_view line : Lines(live)) {
        for (const Actions::MessageObject& message : Actions::MessagesOfLine(line, false)) {
            if (const std::optional<int64_t> seq = Actions::MessageNumber(message.seqNum)) {
                received.emplace_back(*seq, message.text);
            }
        }
    }
    const size_t from = received.size() > window ? received.size() - window : 0;
    std::string errors;
    for (const Replayed& message : replayed) {
        const bool found = std::any_of(received.begin() + static_cast<std::ptrdiff_t>(from), received.end(),
            [&](const auto& live) { return live.first == message.seq && live.second == message.text; });
        if (!found) {
            errors += "ERROR: Recovery message not found in Incremental dump file! Line: "
                + std::to_string(message.line) + ", Recovery msg: " + message.text + "\n";
        }
    }
    if (replayed.empty()) {
        errors += "ERROR: There is no message with MsgSeqNum = " + std::to_string(begin) + " in recovery dump.\n";
    }
    return errors;
}

class Random
{
public:
    explicit Random(uint64_t seed)
        : engine_(seed)
    {}
    uint64_t Below(uint64_t n) { return engine_() % n; }
    bool OneIn(uint64_t n) { return Below(n) == 0; }

private:
    std::mt19937_64 engine_;
};

// Numbers far from the feed's, as a garbled datagram or reply may carry; the last is too long
// to be a number of a range.
constexpr std::array<int64_t, 4> kFarOff { 3'000'000'000, 4'294'967'295, 12'345'678'901'234, 999'999'999'999'999'999 };

std::string Message(int64_t seq, int px)
{
    return R"({"MessageType": "X", "MsgSeqNum": )" + std::to_string(seq) + R"(, "Px": )" + std::to_string(px) + "}";
}

// A file written record by record in the JSON layouts ("[" first, ",\n" between two), whose
// newest record may be written out only in part; a copy of what it holds is kept.
class GrowingFile
{
public:
    explicit GrowingFile(std::string path)
        : path_(std::move(path))
    {
        std::ofstream(path_, std::ios::binary);
    }

    void Add(const std::string& record)
    {
        pending_ += (first_ ? "[" : ",\n") + record;
        first_ = false;
    }

    // Writes what was added, or only a part of it now and then.
    void WriteOut(Random& random) { WriteTo(path_, random); }

    // Another file takes its place under its name, as an outside writer might put it there.
    void Replace(Random& random, const std::vector<std::string>& records)
    {
        text_.clear();
        pending_.clear();
        first_ = true;
        for (const std::string& record : records) {
            Add(record);
        }
        const std::string fresh = path_ + ".new";
        std::ofstream(fresh, std::ios::binary);
        WriteTo(fresh, random);
        std::filesystem::rename(fresh, path_);
    }

    const std::string& path() const { return path_; }
    const std::string& text() const { return text_; }

private:
    void WriteTo(const std::string& path, Random& random)
    {
        size_t size = pending_.size();
        if (size > 0 && random.OneIn(4)) {
            size = random.Below(size);
        }
        std::ofstream(path, std::ios::binary | std::ios::app) << pending_.substr(0, size);
        text_ += pending_.substr(0, size);
        pending_.erase(0, size);
    }

    std::string path_;
    std::string text_;
    std::string pending_;
    bool first_ = true;
};

struct Totals
{
    uint64_t sequences = 0;
    uint64_t checks = 0;
    uint64_t outsideWindow = 0; // checks whose verdicts a whole read without the window would not give
};

// One run of a feed group: a feed with gaps, duplicates, numbers out of order, resets and
// stray numbers; conversations replaying ranges of it with their own faults; checks queued
// per conversation and run in any order while both files grow.
class GroupRun
{
public:
    GroupRun(uint64_t seed, const TempDir& dir)
        : seed_(seed)
        , random_(seed)
        , window_(random_.OneIn(2) ? 1 + random_.Below(8) : 20 + random_.Below(100))
        , live_(dir.file("incremental.txt"))
        , recovery_(dir.file("recovery.txt"))
    {
        config_.tcp_recovery_file = recovery_.path();
        config_.incremental_files = { live_.path() };
        config_.progress = std::make_shared<Actions::RecoveryCheckProgress>(static_cast<int64_t>(window_));
    }

    void Run(Totals& totals)
    {
        const int steps = 20 + static_cast<int>(random_.Below(40));
        for (int step = 0; step < steps && !testing::Test::HasFailure(); ++step) {
            const uint64_t what = random_.Below(100);
            if (what < 40) {
                Feed();
            } else if (what < 70) {
                Converse();
            } else if (what < 97) {
                RunQueued(totals, 1 + random_.Below(3));
            } else {
                ReplaceAFile();
            }
        }
        RunQueued(totals, queued_.size());
        ++totals.sequences;
    }

private:
    struct Queued
    {
        int64_t begin;
        int64_t end;
        std::shared_ptr<void> holder;
    };

    int Px(int64_t seq)
    {
        const auto it = sent_.find(seq);
        if (it == sent_.end()) {
            return sent_[seq] = 1 + static_cast<int>(random_.Below(3));
        }
        return it->second;
    }

    void Receive(int64_t seq, int px)
    {
        live_.Add(R"({"ts": )" + std::to_string(ts_++) + R"(, "TemplateID": 1}, )" + Message(seq, px));
    }

    // The exchange sends next_ (the live copy now and then garbled), and the feed's faults.
    void Feed()
    {
        for (uint64_t k = random_.Below(7); k > 0; --k) {
            const uint64_t what = random_.Below(100);
            if (what < 8) {
                next_ += 1 + static_cast<int64_t>(random_.Below(3)); // a gap
            } else if (what < 10) {
                next_ = 1; // numbers start again: the exchange sends anew
                sent_.clear();
            } else if (what < 20 && next_ > 1) {
                const int64_t seq = next_ - 1 - static_cast<int64_t>(random_.Below(std::min<int64_t>(next_ - 1, 3)));
                Receive(seq, random_.OneIn(2) ? Px(seq) : 9); // a duplicate
                continue;
            } else if (what < 26) {
                Receive(next_ + 1, Px(next_ + 1)); // out of order
                Receive(next_, Px(next_));
                next_ += 2;
                continue;
            } else if (what < 31) {
                const int64_t seq = kFarOff[random_.Below(kFarOff.size())];
                Receive(seq, Px(seq));
                continue;
            } else if (what < 34) {
                live_.Add(R"({"ts": 1, "TemplateID": 1}, {"MessageType": "0", "Text": "no number"})");
                continue;
            }
            const int64_t seq = next_++;
            Receive(seq, random_.OneIn(12) ? Px(seq) + 10 : Px(seq));
        }
        live_.WriteOut(random_);
    }

    void Reply(const std::vector<std::string>& messages)
    {
        std::string record = R"({"response": {"ts": 9, "msg": [)";
        for (const std::string& message : messages) {
            record += (&message == &messages.front() ? "" : ",\n") + std::string(R"({"TemplateID": 1}, )") + message;
        }
        recovery_.Add(record + "]}}");
    }

    std::pair<int64_t, int64_t> Range()
    {
        const uint64_t what = random_.Below(100);
        int64_t begin = 1;
        if (what < 65) {
            begin = next_ - 1 - static_cast<int64_t>(random_.Below(8)); // just below the feed
        } else if (what < 80) {
            begin = lastBegin_ + static_cast<int64_t>(random_.Below(5)) - 2; // overlapping
        } else if (what < 95) {
            begin = 1 + static_cast<int64_t>(random_.Below(static_cast<uint64_t>(std::max<int64_t>(next_, 1))));
        } else {
            begin = kFarOff[random_.Below(kFarOff.size() - 1)] - static_cast<int64_t>(random_.Below(3));
        }
        begin = std::max<int64_t>(begin, 1);
        lastBegin_ = begin;
        return { begin, begin + static_cast<int64_t>(random_.Below(6)) };
    }

    // A request and what the service replays of its range, with its own faults; its check
    // is queued.
    void Converse()
    {
        const auto [begin, end] = Range();
        recovery_.Add(R"({"request": {"BeginString": "FIXT.1.1", "MessageType": "V", "ApplBegSeqNum": )"
            + std::to_string(begin) + R"(, "ApplEndSeqNum": )" + std::to_string(end) + "}}");
        if (random_.OneIn(3)) {
            Reply({ R"({"MessageType": "A", "MsgSeqNum": 1})" });
        }
        const bool replays = !random_.OneIn(10);
        for (int64_t seq = begin; replays && seq <= end; ++seq) {
            const uint64_t what = random_.Below(100);
            if (what < 8) {
                continue; // not replayed
            } else if (what < 13) {
                Reply({ Message(seq, Px(seq)) });
                Reply({ Message(seq, random_.OneIn(2) ? Px(seq) : 7) }); // twice
            } else if (what < 18 && seq < end) {
                Reply({ Message(seq + 1, Px(seq + 1)) }); // out of order
                Reply({ Message(seq, Px(seq)) });
                ++seq;
            } else if (what < 22) {
                Reply({ Message(seq, Px(seq) + 20) }); // other bytes than sent
            } else if (what < 25) {
                const int64_t far = kFarOff[random_.Below(kFarOff.size())];
                Reply({ Message(far, Px(far)) });
                Reply({ Message(seq, Px(seq)) });
            } else if (what < 30 && seq < end) {
                Reply({ Message(seq, Px(seq)), Message(seq + 1, Px(seq + 1)) }); // one record, two lines
                ++seq;
            } else {
                Reply({ Message(seq, Px(seq)) });
            }
        }
        recovery_.WriteOut(random_);
        queued_.push_back({ begin, end, config_.progress->Queued(begin) });
    }

    void RunQueued(Totals& totals, uint64_t count)
    {
        for (; count > 0 && !queued_.empty() && !testing::Test::HasFailure(); --count) {
            const auto turn = queued_.begin() + static_cast<std::ptrdiff_t>(random_.Below(queued_.size()));
            const Queued check = *turn;
            queued_.erase(turn);
            if (random_.OneIn(3)) {
                live_.WriteOut(random_);
            }
            const std::string expected = WholeReading(recovery_.text(), live_.text(), check.begin, check.end, window_);
            ASSERT_EQ(testfast::RecoveryCheckErrors(config_, check.begin, check.end), expected)
                << "seed " << seed_ << ", check " << totals.checks << " of " << check.begin << " - " << check.end
                << ", window " << window_ << "\nrecovery file:\n"
                << recovery_.text() << "\nincremental file:\n"
                << live_.text();
            ++totals.checks;
            if (expected != WholeReading(recovery_.text(), live_.text(), check.begin, check.end, UINT64_MAX)) {
                ++totals.outsideWindow;
            }
        }
    }

    void ReplaceAFile()
    {
        std::vector<std::string> records;
        if (random_.OneIn(2)) {
            for (int64_t seq = 1; seq < next_; ++seq) {
                if (!random_.OneIn(4)) {
                    records.push_back(R"({"ts": 2, "TemplateID": 1}, )" + Message(seq, Px(seq)));
                }
            }
            live_.Replace(random_, records);
        } else {
            records.push_back(R"({"request": {"BeginString": "FIXT.1.1", "MessageType": "V"}})");
            for (int64_t seq = 1; seq < next_; ++seq) {
                records.push_back(
                    R"({"response": {"ts": 9, "msg": [{"TemplateID": 1}, )" + Message(seq, Px(seq) + 1) + "]}}");
            }
            recovery_.Replace(random_, records);
        }
    }

    uint64_t seed_;
    Random random_;
    uint64_t window_;
    GrowingFile live_;
    GrowingFile recovery_;
    Actions::RecoveryActionConfig config_;
    std::map<int64_t, int> sent_;
    std::vector<Queued> queued_;
    int64_t next_ = 1;
    int64_t ts_ = 100;
    int64_t lastBegin_ = 1;
};

constexpr uint64_t kSequences = 300;

TEST(RecoveryChecksAgainstWholeReading, EveryVerdictIsThatOfAWholeReading)
{
    Totals totals;
    for (uint64_t seed = 1; seed <= kSequences && !HasFailure(); ++seed) {
        TempDir dir;
        GroupRun(seed, dir).Run(totals);
    }
    std::cout << totals.sequences << " sequences, " << totals.checks << " checks, " << totals.outsideWindow
              << " verdicts where a live copy lies outside the window\n";
    // The runs reach the window's limit, so the verdicts outside it are compared too.
    EXPECT_GT(totals.outsideWindow, 0u);
}

} // namespace
