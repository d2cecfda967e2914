/*
 * Drives the message interpreter through a Pipeline that writes JSON or text into a string, and
 * checks what lands there. It covers the prefix record of side-channel values and template id
 * before each message, and the time difference computed from SendingTime. It also covers how an
 * unreadable time is logged and counted as zero, and the logger and error hooks. Close releases
 * the interpreter so its destructor finishes the output before the string is read.
 */
#include "src/message_handlers/message_interpreter.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "src/message_handlers/message_formatter_json.h"
#include "src/message_handlers/message_formatter_text.h"
#include "support/capture_stream.h"
#include "support/counter_output.h"
#include "support/json_check.h"
#include "support/test_messages.h"

namespace {

using namespace testfast;

// An interpreter writing JSON (or text) into a string, with its side-channel buffer.
struct Pipeline
{
    std::ostringstream file;
    // The writer wraps file, and the formatter set below writes to file as well, so both end up in
    // one string.
    Log::LockWriter writer { file };
    std::ostringstream log;
    Log::LockLogger logger { log, false };
    testfast::CounterOutput counted;
    std::shared_ptr<MessageCounter> counter;
    std::shared_ptr<receivers::MsgExDataBuffer> side = std::make_shared<receivers::MsgExDataBuffer>();
    std::unique_ptr<Fast::Examples::MessageInterpreter> interpreter;

    Pipeline(bool isMcs, bool isTimeDiff, bool withCounter = true, bool text = false)
    {
        // Without a counter the null shared pointer goes to the interpreter, as the
        // WithoutCounterOrFormatter test needs.
        if (withCounter) {
            counter = counted.counter;
        }
        interpreter = std::make_unique<Fast::Examples::MessageInterpreter>(
            isMcs, isTimeDiff, writer, counter, "", 0, BrenwickFlags {}, logger);
        // The test keeps the same buffer, so entries pushed through side reach the next consumed
        // message.
        interpreter->SetExDataBuffer(side);
        if (text) {
            interpreter->SetFormatter(std::make_shared<messages::MsgFormatterText>(file));
        } else {
            interpreter->SetFormatter(std::make_shared<messages::MsgFormatterJSON>(file));
        }
    }
    // Releases the interpreter, which closes the JSON array.
    std::string Close()
    {
        interpreter.reset();
        return file.str();
    }
};

std::unique_ptr<Fast::Messages::Message> WithSendingTime(Fast::uint64 sendingTime)
{
    return MakeMessage({ { "MsgSeqNum", U32(1) }, { "SendingTime", U64(sendingTime) } });
}

TEST(MessageInterpreter, SwitchesOffGiveOnlyTemplateId)
{
    Pipeline p(false, false);
    EXPECT_TRUE(p.interpreter->consumeMessage(12, *MakeMessage({ { "MsgSeqNum", U32(1) } })));
    EXPECT_TRUE(p.interpreter->consumeMessage(13, *MakeMessage({ { "MsgSeqNum", U32(2) } })));
    EXPECT_EQ(p.counted.FirstNumbers(), "2, 2, 0, 0.000, 0.000");
    const std::string text = p.Close();
    // A record is the prefix object, a comma and the message object; records are separated by a
    // comma and a new line, and Close adds the closing bracket.
    EXPECT_EQ(text, "[{\"TemplateID\": 12}, {\"MsgSeqNum\": 1},\n{\"TemplateID\": 13}, {\"MsgSeqNum\": 2}]");
    // ParseJson confirms the output is valid JSON, whatever its spacing.
    EXPECT_EQ(ParseJson(text), R"([{"TemplateID":12},{"MsgSeqNum":1},{"TemplateID":13},{"MsgSeqNum":2}])");
}

TEST(MessageInterpreter, ReceiverEntriesStayInFrontOfOwnValues)
{
    Pipeline p(true, true);
    // push_front puts the receiver's entry ahead of ts and ts_diff, which the interpreter adds
    // because both switches are on.
    p.side->push_front("ip_src", std::string("10.0.0.1"));
    // year 2099: the sending time lies ahead of the clock
    p.interpreter->consumeMessage(3, *WithSendingTime(991231235959000000ULL));
    const std::string text = p.Close();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m,
        std::regex(
            R"(^\[\{"ip_src": "10\.0\.0\.1", "ts": (\d+), "ts_diff": (-\d+), "TemplateID": 3\}, \{"MsgSeqNum": 1, "SendingTime": 991231235959000000\}\]$)")))
        << text;
    EXPECT_EQ(ParseJson(text).substr(0, 3), "[{\"");
}

struct TimeDiffCase
{
    const char* name;
    std::optional<Fast::uint64> sendingTime;
    bool zero;
    const char* error;
};

class InterpreterTimeDiff : public testing::TestWithParam<TimeDiffCase>
{};

TEST_P(InterpreterTimeDiff, DifferenceOrZero)
{
    const TimeDiffCase& c = GetParam();
    Pipeline p(false, true);
    CaptureStream err(std::cerr);
    // Without a SendingTime field the difference is 0 and nothing is logged.
    auto message = c.sendingTime ? WithSendingTime(*c.sendingTime) : MakeMessage({ { "MsgSeqNum", U32(1) } });
    // The second call on the same message shows a later clock giving a larger or equal difference
    // and, for the unreadable case, that the error line is written only once.
    const int64_t first = p.interpreter->CalcTimeDiff(*message);
    const int64_t second = p.interpreter->CalcTimeDiff(*message);
    if (c.zero) {
        EXPECT_EQ(first, 0);
    } else {
        EXPECT_GT(first, 0); // a past sending time
        EXPECT_GE(second, first);
    }
    EXPECT_EQ(err.str(), c.error) << "one line per connection";
}

INSTANTIATE_TEST_SUITE_P(SendingTimes, InterpreterTimeDiff,
    testing::Values(TimeDiffCase { "Absent", std::nullopt, true, "" },
        TimeDiffCase { "SeventeenDigits", 20240102101112123ULL, true, "" },
        TimeDiffCase { "EighteenDigitsOfThe2000s", 240102101112123456ULL, false, "" },
        TimeDiffCase { "UnreadableMonth", 241302101112123456ULL, true,
            "Unreadable time, its delay counts as 0: 241302101112123456\n" }),
    [](const testing::TestParamInfo<TimeDiffCase>& info) { return std::string(info.param.name); });

TEST(MessageInterpreter, UnreadableSendingTimeDoesNotStopTheStream)
{
    Pipeline p(false, true);
    CaptureStream err(std::cerr);
    // Both calls return true: an unreadable time only makes ts_diff 0, and the record is still
    // written.
    EXPECT_TRUE(p.interpreter->consumeMessage(1, *WithSendingTime(241302101112123456ULL)));
    EXPECT_TRUE(p.interpreter->consumeMessage(1, *WithSendingTime(241302101112123456ULL)));
    const std::string text = p.Close();
    EXPECT_EQ(text,
        "[{\"ts_diff\": 0, \"TemplateID\": 1}, {\"MsgSeqNum\": 1, \"SendingTime\": 241302101112123456},\n"
        "{\"ts_diff\": 0, \"TemplateID\": 1}, {\"MsgSeqNum\": 1, \"SendingTime\": 241302101112123456}]");
}

TEST(MessageInterpreter, TextLayoutPrefixesSideChannelValues)
{
    Pipeline p(false, false, false, true);
    p.side->push_back("ts", int64_t { 123 });
    p.side->push_back("ts_diff", int64_t { -5 });
    p.side->push_back("ip_src", std::string("10.0.0.1"));
    // Only the first message gets the buffered values; it uses them up, so the second line starts
    // with TemplateID alone.
    p.interpreter->consumeMessage(7, *MakeMessage({ { Ident("MsgSeqNum", "34"), U32(7) } }, "MDIncRefresh"));
    p.interpreter->consumeMessage(8, *MakeMessage({ { Ident("MsgSeqNum", "34"), U32(8) } }, "T", "ns"));
    EXPECT_EQ(p.Close(),
        "123 ts_diff=-5 ip_src=10.0.0.1 TemplateID=7  Type: MDIncRefresh MsgSeqNum[34]=7\n"
        "TemplateID=8  Type: ns.T MsgSeqNum[34]=8\n");
}

TEST(MessageInterpreter, WithoutCounterOrFormatter)
{
    Pipeline p(true, false, false);
    p.interpreter->SetFormatter(nullptr);
    // With no formatter nothing is written, not even the JSON brackets, yet the side buffer is
    // still emptied.
    EXPECT_TRUE(p.interpreter->consumeMessage(1, *MakeMessage({})));
    EXPECT_EQ(p.side->size(), 0u) << "values nobody prints must not pile up";
    EXPECT_EQ(p.Close(), "");
}

TEST(MessageInterpreter, VariantWithoutTemplateIdIsRefused)
{
    Pipeline p(false, false);
    auto message = MakeMessage({});
    try {
        // The overload taking only the message throws, so the interpreter must be called with the
        // template id form.
        p.interpreter->consumeMessage(*message);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "MessageInterpreter::consumeMessage is not implemented!");
    }
}

TEST(MessageInterpreter, LoggerHooksAndEndOfData)
{
    Pipeline p(false, false);
    CaptureStream err(std::cerr);
    // Info messages are not wanted and, when passed anyway, are not printed; warnings go to
    // standard error. The two error reports print with their prefixes and return false.
    EXPECT_FALSE(p.interpreter->wantLog(Fast::Common::Logger::QF_LOG_INFO));
    EXPECT_TRUE(p.interpreter->logMessage(Fast::Common::Logger::QF_LOG_INFO, "quiet"));
    EXPECT_TRUE(p.interpreter->logMessage(Fast::Common::Logger::QF_LOG_WARNING, "loud"));
    EXPECT_FALSE(p.interpreter->reportDecodingError("[ERR D2] x"));
    EXPECT_FALSE(p.interpreter->reportCommunicationError("y"));
    // decodingStopped writes its end marker into the output file, not to standard error.
    p.interpreter->decodingStopped();
    EXPECT_EQ(err.str(), "loud\nDecoding error: [ERR D2] x\nCommunication error: y\n");
    EXPECT_EQ(p.file.str(), "End of data\n");
}

} // namespace
