/*
 * Tests Decode, which turns a run of reply frames into text in a given layout using the sample
 * template registry. The json layout gives an array in which a TemplateID object precedes each
 * message, and the text layout gives one line per message. ts-json yields nothing for replies.
 * Each message is decoded with fresh dictionaries, a message can add no text, a decoding error
 * keeps the text decoded so far, and a frame cut short at the end is left out.
 */
#include "src/recovery/message_decoder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/capture_stream.h"
#include "support/fast_writer.h"
#include "support/json_check.h"
#include "support/replay_service.h"
#include "support/sample_registry.h"

namespace {

using namespace testfast;

class ReplyDecoding : public ::testing::Test
{
protected:
    std::string DecodeText(const std::string& bytes, const std::string& format)
    {
        // Decode writes its log lines to logger_, whose text log_ holds for the tests to check.
        return Decode(bytes.data(), bytes.size(), registry_, format, logger_);
    }

    Fast::Codecs::TemplateRegistryPtr registry_ = sample::Registry();
    std::ostringstream log_;
    Log::LockLogger logger_ { log_, false };
};

constexpr const char* kLogonJson = R"([{"TemplateID": 5}, {"MessageType": "A", "ApplVerID": "9", )"
                                   R"("SenderCompID": "REPLAY", "TargetCompID": "CLIENT", "MsgSeqNum": 1, )"
                                   R"("SendingTime": 20260302100000000, "HeartBtInt": 30}])";

TEST_F(ReplyDecoding, LogonFrameInBothLayouts)
{
    EXPECT_EQ(DecodeText(LogonReply(), "json"), kLogonJson);
    EXPECT_EQ(DecodeText(LogonReply(), "text"),
        "TemplateID=5 MessageType[35]=A ApplVerID[1128]=9 SenderCompID[49]=REPLAY "
        "TargetCompID[56]=CLIENT MsgSeqNum[34]=1 SendingTime[52]=20260302100000000 HeartBtInt[108]=30\n");
    EXPECT_EQ(log_.str(), "");
}

TEST_F(ReplyDecoding, TwoFramesGiveBothMessagesInOrder)
{
    const std::string text = DecodeText(IncrementalReply(7) + LogoutReply(8, "done"), "json");
    // ParseJson makes the comparison independent of blanks: the raw json output puts a blank after
    // each colon and comma, as kLogonJson shows.
    EXPECT_EQ(ParseJson(text),
        R"([{"TemplateID":1},{"MessageType":"X","ApplVerID":"9","MsgSeqNum":7,"SendingTime":20260302100000007,)"
        R"("TradingSessionID":"MAIN","NoMDEntries":1,"MDEntries":[{"MDUpdateAction":0,"MDEntryType":"0",)"
        R"("SecurityID":42,"SecurityIDSource":8,"RptSeq":7,"MDEntryPx":100.07,"MDEntrySize":5,)"
        R"("MDEntryTime":100000000}]},{"TemplateID":6},{"MessageType":"5","ApplVerID":"9",)"
        R"("SenderCompID":"REPLAY","TargetCompID":"CLIENT","MsgSeqNum":8,"SendingTime":20260302100000500,)"
        R"("Text":"done"}])");
}

TEST_F(ReplyDecoding, NothingToDecodeGivesEmptyText)
{
    for (const char* format : { "json", "text", "ts-json" }) {
        EXPECT_EQ(DecodeText("", format), "") << format;
        // a frame of length 0 is its prefix alone
        EXPECT_EQ(DecodeText(ReplyFrame(""), format), "") << format;
    }
    EXPECT_EQ(DecodeText(LogonReply(), "ts-json"), "") << "no layout writes ts-json replies";
    EXPECT_EQ(log_.str(), "");
}

TEST_F(ReplyDecoding, ResetTemplateMessageYieldsNoText)
{
    FastWriter reset;
    // The message with template 120 adds nothing to the text, and the heartbeat after it is still
    // decoded.
    reset.pmap({ true }).u(120);
    EXPECT_EQ(DecodeText(ReplyFrame(reset.str()) + HeartbeatReply(3), "text"),
        "TemplateID=3 MessageType[35]=0 ApplVerID[1128]=9 MsgSeqNum[34]=3 "
        "SendingTime[52]=20260302100000000\n");
}

TEST_F(ReplyDecoding, EveryMessageStartsFromFreshDictionaries)
{
    // TradingSessionID is a copy field: a message that leaves it out gets the initial value,
    // whatever an earlier message of the same input set.
    testfast::FastWriter first;
    // The first message sets the second presence bit and sends EVEN. The second message clears
    // that bit, so it must decode as MAIN and not carry EVEN over.
    first.pmap({ true, true }).u(1).u(1).u(20260302100000000ULL).ascii("EVEN").u(0);
    testfast::FastWriter second;
    second.pmap({ true, false }).u(1).u(2).u(20260302100000000ULL).u(0);
    const std::string text = DecodeText(ReplyFrame(first.str()) + ReplyFrame(second.str()), "json");
    EXPECT_NE(
        text.find(R"("MsgSeqNum": 1, "SendingTime": 20260302100000000, "TradingSessionID": "EVEN")"), std::string::npos)
        << text;
    EXPECT_NE(
        text.find(R"("MsgSeqNum": 2, "SendingTime": 20260302100000000, "TradingSessionID": "MAIN")"), std::string::npos)
        << text;
}

TEST_F(ReplyDecoding, DecodingErrorIsLoggedAndTheTextSoFarKept)
{
    FastWriter unknown;
    unknown.pmap({ true }).u(99);
    CaptureStream err(std::cerr);
    // The unknown template 99 ends decoding: heartbeat 3 is kept, and heartbeat 4 after the bad
    // frame never appears.
    const std::string text = DecodeText(HeartbeatReply(3) + ReplyFrame(unknown.str()) + HeartbeatReply(4), "json");
    EXPECT_EQ(ParseJson(text),
        R"([{"TemplateID":3},{"MessageType":"0","ApplVerID":"9","MsgSeqNum":3,"SendingTime":20260302100000000}])");
    EXPECT_EQ(err.str().rfind("Decoding error: ", 0), 0u) << err.str();
}

TEST_F(ReplyDecoding, FrameCutShortDecodesWhatIsWhole)
{
    const std::string whole = HeartbeatReply(3);
    // Every cut, from 1 byte to one byte short of a whole frame, leaves only the first heartbeat
    // in the text. Standard error is captured so that anything written for the cut frame stays out
    // of the test output.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        CaptureStream err(std::cerr);
        const std::string text = DecodeText(whole + whole.substr(0, cut), "text");
        EXPECT_EQ(text,
            "TemplateID=3 MessageType[35]=0 ApplVerID[1128]=9 MsgSeqNum[34]=3 "
            "SendingTime[52]=20260302100000000\n")
            << cut;
    }
}

} // namespace
