/*
 * Checks the text recovery layout: requests are written back as their FIX fields with separators,
 * a Logon without its BodyLength, Password and CheckSum. Replies are written as the decoded text
 * held in tag 0, and each record is preceded by its tag 9999 stamp when it has one. Unlike the
 * JSON layout, nothing is written around the records.
 */
#include "src/recovery/message_formatter_rold.h"

#include <gtest/gtest.h>

#include "support/replay_service.h"

#include <sstream>
#include <string>

namespace {

using testfast::Soh;

TEST(RecoveryTextLayout, RequestsAsSentRepliesAsDecoded)
{
    std::ostringstream out;
    messages::MsgFormatterRecoveryOld formatter(out);
    fix_message_t logon = { { 9999, "17" }, { 8, "FIXT.1.1" }, { 9, "34" }, { 35, "A" }, { 553, "trader" },
        { 554, "s3cret" }, { 10, "057" } };
    fix_message_t request = { { 8, "FIXT.1.1" }, { 9, "33" }, { 35, "V" }, { 262, "reqId" }, { 1182, "101" },
        { 1183, "200" }, { 10, "078" } };
    fix_message_t reply = { { 9999, "18" }, { 0, "TemplateID=5 MessageType[35]=A\n" } };
    fix_message_t plainReply = { { 0, "TemplateID=6 MessageType[35]=5\n" } };
    formatter.format(logon);
    formatter.format(request);
    formatter.format(reply);
    formatter.format(plainReply);
    // The stamps 17 and 18 lead their records; the request and plainReply have none, so they start
    // straight with their content.
    EXPECT_EQ(out.str(),
        Soh("17|8=FIXT.1.1|35=A|553=trader|"
            "8=FIXT.1.1|9=33|35=V|262=reqId|1182=101|1183=200|10=078|"
            "18|TemplateID=5 MessageType[35]=A\n"
            "TemplateID=6 MessageType[35]=5\n"));
}

TEST(RecoveryTextLayout, NothingWrittenWithoutRecords)
{
    std::ostringstream out;
    {
        messages::MsgFormatterRecoveryOld formatter(out);
    }
    // Building and destroying the formatter alone leaves the stream empty.
    EXPECT_EQ(out.str(), "");
}

} // namespace
