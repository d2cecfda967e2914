/*
 * Tests the FIX helpers used for recovery requests. ComposeFixMessage wraps a body in BeginString,
 * BodyLength and CheckSum, and puts those fields into the caller's field list in wire order.
 * CalcCheckSum and DecodeLength compute the trailer and read a length prefix. fix_tags names the
 * known tags, and IsLogon and IsLogout look for the message type in decoded reply text of a given
 * format. Soh turns the "|" in the expected strings into SOH bytes.
 */
#include "src/recovery/fix_tags.h"

#include <gtest/gtest.h>

#include "support/replay_service.h"

#include <string>
#include <tuple>
#include <vector>

namespace {

using testfast::Soh;

struct FramingCase
{
    const char* name;
    std::string body; // '|' stands for SOH
    std::string frame; // '|' stands for SOH
    fix_message_t record; // fields after framing
};

class FixFraming : public testing::TestWithParam<FramingCase>
{};

TEST_P(FixFraming, FramesBodyAndRecordsFieldsInWireOrder)
{
    const FramingCase& c = GetParam();
    fix_message_t message;
    // the record holds the body fields on entry
    for (const auto& field : c.record) {
        if (field.first != 8 && field.first != 9 && field.first != 10) {
            message.push_back(field);
        }
    }
    const std::string frame = ComposeFixMessage(Soh(c.body), message);
    EXPECT_EQ(frame, Soh(c.frame));
    EXPECT_EQ(message, c.record);
}

// BodyLength is the size of the body as passed, leading SOH included: "|35=5" gives 9=5, and the
// 31-byte request body gives 9=31. A checksum below 100 keeps its leading zero, as in 10=078.
INSTANTIATE_TEST_SUITE_P(KnownMessages, FixFraming,
    testing::Values(FramingCase { "Logout", "|35=5", "8=FIXT.1.1|9=5|35=5|10=246|",
                        { { 8, "FIXT.1.1" }, { 9, "5" }, { 35, "5" }, { 10, "246" } } },
        FramingCase { "RequestOneToHundred", "|35=V|262=reqId|1182=1|1183=100",
            "8=FIXT.1.1|9=31|35=V|262=reqId|1182=1|1183=100|10=234|",
            { { 8, "FIXT.1.1" }, { 9, "31" }, { 35, "V" }, { 262, "reqId" }, { 1182, "1" }, { 1183, "100" },
                { 10, "234" } } },
        FramingCase { "ChecksumKeepsLeadingZero", "|35=V|262=reqId|1182=101|1183=200",
            "8=FIXT.1.1|9=33|35=V|262=reqId|1182=101|1183=200|10=078|",
            { { 8, "FIXT.1.1" }, { 9, "33" }, { 35, "V" }, { 262, "reqId" }, { 1182, "101" }, { 1183, "200" },
                { 10, "078" } } }),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(FixFraming, LogoutFrameIsTwentySevenBytes)
{
    fix_message_t message;
    message.emplace_back(35, "5");
    // 11 bytes of "8=FIXT.1.1|", 3 bytes of "9=5", the 5-byte body and 8 bytes of "|10=246|" make
    // 27.
    EXPECT_EQ(ComposeFixMessage(Soh("|35=5"), message).size(), 27u);
}

TEST(FixFraming, TimeStampInFrontStaysInFront)
{
    fix_message_t message;
    message.emplace_back(35, "5");
    message.emplace_front(9999, "123");
    // A field already in front of the body, here tag 9999, ends up after 8 and 9 and before the
    // body fields, with 10 appended last.
    ComposeFixMessage(Soh("|35=5"), message);
    // the framing goes in front of everything, time stamp included
    EXPECT_EQ(message, (fix_message_t { { 8, "FIXT.1.1" }, { 9, "5" }, { 9999, "123" }, { 35, "5" }, { 10, "246" } }));
}

TEST(FixCheckSum, SumsBytesModulo256WithThreeDigits)
{
    // "abc" sums to 97 + 98 + 99 = 294, and 294 mod 256 = 38, written as 038.
    EXPECT_EQ(CalcCheckSum("abc"), "038");
    EXPECT_EQ(CalcCheckSum(""), "000");
    EXPECT_EQ(CalcCheckSum(std::string(5, '\x01')), "005");
    EXPECT_EQ(CalcCheckSum(std::string(2, '\xff')), "254"); // 510 mod 256, bytes read unsigned
}

TEST(FixFraming, LongBodyLengthHasAllDigitsAndNoPadding)
{
    // The 1004-byte body ("|58=" plus 1000 x) gives 9=1004 with four digits, and message[1] holds
    // that field.
    std::string body = Soh("|58=") + std::string(1000, 'x');
    fix_message_t message;
    const std::string frame = ComposeFixMessage(body, message);
    EXPECT_EQ(frame.substr(0, 20), Soh("8=FIXT.1.1|9=1004|58"));
    EXPECT_EQ(message[1], (std::pair<int32_t, std::string> { 9, "1004" }));
}

TEST(FixDecodeLength, ReadsFirstFourBytesLittleEndian)
{
    boost::asio::streambuf buf;
    std::ostream os(&buf);
    os.write("\x10\x02\x00\x80\xff", 5);
    // Bytes 10 02 00 80, read least significant first, give 0x80000210; the fifth byte is not
    // read.
    EXPECT_EQ(DecodeLength(buf), 0x80000210u);
    EXPECT_EQ(buf.size(), 5u); // nothing consumed
}

TEST(FixTagTable, HoldsExactlyTheProtocolTags)
{
    const std::vector<std::tuple<int, std::string, bool>> expected = { { 0, "msg", true }, { 8, "BeginString", false },
        { 9, "BodyLength", true }, { 10, "CheckSum", true }, { 35, "MessageType", false }, { 262, "MDReqId", false },
        { 553, "Username", false }, { 554, "Password", false }, { 1182, "ApplBegSeqNum", true },
        { 1183, "ApplEndSeqNum", true }, { 9999, "ts", true } };
    ASSERT_EQ(fix_tags.size(), expected.size());
    for (const auto& [tag, name, number] : expected) {
        auto it = fix_tags.find(tag);
        ASSERT_NE(it, fix_tags.end()) << tag;
        EXPECT_EQ(it->second.name_, name);
        EXPECT_EQ(it->second.is_number_, number) << tag;
    }
}

struct ReplyCase
{
    const char* name;
    std::string format;
    std::string text;
    bool logon;
    bool logout;
    friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }
};

class FixReplyRecognition : public testing::TestWithParam<ReplyCase>
{};

TEST_P(FixReplyRecognition, FindsMessageTypeMarker)
{
    const ReplyCase& c = GetParam();
    EXPECT_EQ(IsLogon(c.format, c.text), c.logon);
    EXPECT_EQ(IsLogout(c.format, c.text), c.logout);
}

// In json, the marker is "MessageType": "A" (or "5") with a blank after the colon. text and
// ts-json look for MessageType[35]=A or =5 followed by a blank, a newline or the end of the text.
// So AE and 50 match neither, and each format ignores the other's marker.
INSTANTIATE_TEST_SUITE_P(Replies, FixReplyRecognition,
    testing::Values(ReplyCase { "EmptyText", "json", "", false, false },
        ReplyCase { "JsonLogon", "json", R"({"MsgSeqNum": 1, "MessageType": "A"})", true, false },
        ReplyCase { "JsonWithoutBlankIsNoLogon", "json", R"({"MessageType":"A"})", false, false },
        ReplyCase { "JsonLogout", "json", R"({"MessageType": "5"})", false, true },
        ReplyCase { "TextLogoutOnLaterLine", "text",
            " Type: Logout MsgSeqNum[34]=3\n  [0]:  X[1]=2\n MessageType[35]=5 Text[58]=bye\n", false, true },
        ReplyCase { "TextFormatIgnoresJson", "text", R"({"MessageType": "A"})", false, false },
        ReplyCase { "TsJsonSeeksBracketMarker", "ts-json", R"({"MessageType": "A"})", false, false },
        ReplyCase { "TsJsonBracketMarker", "ts-json", "MessageType[35]=A", true, false },
        ReplyCase { "TextTypeAEIsNoLogon", "text", " MessageType[35]=AE Text[58]=x\n", false, false },
        ReplyCase { "TextLogonBeforeBlank", "text", " MessageType[35]=AE MessageType[35]=A Text[58]=x\n", true, false },
        ReplyCase { "TextLogonAtLineEnd", "text", " Type: Logon MessageType[35]=A\n", true, false },
        ReplyCase { "TextLogoutAtTextEnd", "text", " MessageType[35]=5", false, true },
        ReplyCase { "TextTypeFiftyIsNoLogout", "text", " MessageType[35]=50\n", false, false }),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

} // namespace
