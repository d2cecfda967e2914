/*
 * Checks the JSON recovery layout: records handed to MsgFormatterRecoveryJson one by one become
 * elements of a single array that opens when the formatter is built and closes when it is
 * destroyed. A record holding tag 0 becomes a response whose text is embedded as JSON, while the
 * other records shown become requests whose known tags get names and, for some, numeric values.
 * Layout drives one formatter over a list of records. ParseJson reads the result back in compact
 * form, or returns text starting with ERROR when it does not parse.
 */
#include "src/recovery/message_formatter_rjson.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/json_check.h"

namespace {

using testfast::ParseJson;

// A Logon carrying a Password (554), a BodyLength and a CheckSum, all three of which the expected
// output drops.
const fix_message_t kLogon = { { 8, "FIXT.1.1" }, { 9, "34" }, { 35, "A" }, { 553, "trader" }, { 554, "s3cret" },
    { 10, "057" } };
// Tag 9999 comes first and is expected back as the numeric ts key; the CheckSum 078 is expected as
// the number 78.
const fix_message_t kRequest = { { 9999, "1700000000123" }, { 8, "FIXT.1.1" }, { 9, "33" }, { 35, "V" },
    { 262, "reqId" }, { 1182, "101" }, { 1183, "200" }, { 10, "078" } };
// Tag 0 marks a reply: its text is already JSON and is expected to be embedded unchanged under
// msg.
const fix_message_t kReply = { { 0, R"([{"TemplateID": 5}, {"MessageType": "A", "MsgSeqNum": 1}])" } };

std::string Layout(const std::vector<fix_message_t>& records)
{
    // The formatter lives in its own scope so that its destruction writes the closing bracket
    // before the text is read.
    std::ostringstream out;
    {
        messages::MsgFormatterRecoveryJson formatter(out);
        // Each record is passed as a copy, so whatever format does to its argument leaves the
        // shared constants untouched.
        for (fix_message_t record : records) {
            formatter.format(record);
        }
    }
    return out.str();
}

TEST(RecoveryJsonLayout, RecordsInOneArrayFlushedAsWritten)
{
    // With no records the array is still opened and closed.
    EXPECT_EQ(Layout({}), "[]");
    const std::string text = Layout({ kLogon, kRequest, kReply });
    EXPECT_EQ(text,
        R"([{"request": {"BeginString": "FIXT.1.1", "MessageType": "A", "Username": "trader"}},)"
        "\n"
        R"({"request": {"ts": 1700000000123, "BeginString": "FIXT.1.1", "BodyLength": 33, "MessageType": "V", )"
        R"("MDReqId": "reqId", "ApplBegSeqNum": 101, "ApplEndSeqNum": 200, "CheckSum": 78}},)"
        "\n"
        R"({"response": {"msg": [{"TemplateID": 5}, {"MessageType": "A", "MsgSeqNum": 1}]}}])");
    EXPECT_EQ(ParseJson(text).rfind("ERROR", 0), std::string::npos) << ParseJson(text);

    // each record reaches the stream whole, before the next one is given
    std::ostringstream out;
    messages::MsgFormatterRecoveryJson formatter(out);
    // The opening bracket is written by the constructor, before any record.
    EXPECT_EQ(out.str(), "[");
    fix_message_t reply = kReply;
    formatter.format(reply);
    // Appending only ] must give valid JSON, so the record is already in the stream and its
    // separator is not: the comma and newline seen above are written before the next record, not
    // after this one.
    EXPECT_EQ(
        ParseJson(out.str() + "]"), R"([{"response":{"msg":[{"TemplateID":5},{"MessageType":"A","MsgSeqNum":1}]}}])");
}

// Whatever the values hold, the output parses as JSON.
struct ValueCase
{
    const char* name;
    fix_message_t record;
    const char* parsed; // what a JSON parser reads back, compact
    friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }
};

class RecoveryJsonValues : public testing::TestWithParam<ValueCase>
{};

TEST_P(RecoveryJsonValues, AlwaysValidJson)
{
    EXPECT_EQ(ParseJson(Layout({ GetParam().record })), GetParam().parsed);
}

// Each case is named by its name field. The cases cover escaped quotes, backslashes and control
// bytes; CheckSum 005 read as 5; sequence numbers that are not plain digits kept as strings; an
// empty reply as null; and an unknown tag keyed by its number in its original position.
INSTANTIATE_TEST_SUITE_P(Values, RecoveryJsonValues,
    testing::Values(ValueCase { "QuotesBackslashesAndControls", { { 8, "FIXT.1.1" }, { 262, "a\"b\\c\x01\n" } },
                        R"([{"request":{"BeginString":"FIXT.1.1","MDReqId":"a\"b\\c\u0001\n"}}])" },
        ValueCase { "CheckSumWithLeadingZeros", { { 8, "FIXT.1.1" }, { 10, "005" } },
            R"([{"request":{"BeginString":"FIXT.1.1","CheckSum":5}}])" },
        ValueCase { "CheckSumZero", { { 8, "FIXT.1.1" }, { 10, "000" } },
            R"([{"request":{"BeginString":"FIXT.1.1","CheckSum":0}}])" },
        ValueCase { "SequenceNumbersThatAreNoNumbers", { { 8, "FIXT.1.1" }, { 1182, "1e3" }, { 1183, "" } },
            R"([{"request":{"BeginString":"FIXT.1.1","ApplBegSeqNum":"1e3","ApplEndSeqNum":""}}])" },
        ValueCase { "EmptyReplyIsNull", { { 9999, "12" }, { 0, "" } }, R"([{"response":{"ts":12,"msg":null}}])" },
        ValueCase { "UnknownTagKeptUnderItsNumber", { { 8, "FIXT.1.1" }, { 58, "x\"y" }, { 35, "5" } },
            R"([{"request":{"BeginString":"FIXT.1.1","58":"x\"y","MessageType":"5"}}])" },
        ValueCase { "NoEntries", {}, R"([{"response":{}}])" }),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(RecoveryJsonLayout, PasswordNeverWritten)
{
    // Outside a Logon only the Password goes; a Logon loses its length and sum as well.
    const std::string text = Layout(
        { kLogon, { { 8, "FIXT.1.1" }, { 9, "20" }, { 35, "V" }, { 554, "s3cret" }, { 10, "001" } } });
    // Neither the value nor the field name may appear anywhere in the raw text.
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("Password"), std::string::npos);
    EXPECT_EQ(ParseJson(text),
        R"([{"request":{"BeginString":"FIXT.1.1","MessageType":"A","Username":"trader"}},)"
        R"({"request":{"BeginString":"FIXT.1.1","BodyLength":20,"MessageType":"V","CheckSum":1}}])");
}

} // namespace
