#include "src/receivers/msg_exdata_buffer.h"

#include <gtest/gtest.h>

#include <memory>

using receivers::MsgExDataBuffer;

namespace {

std::string keys(MsgExDataBuffer& b)
{
    std::string out;
    while (b.size() != 0) {
        out += b.top().first + ";";
        b.pop_front();
    }
    return out;
}

} // namespace

TEST(MsgExDataBuffer, NewBufferIsEmpty)
{
    MsgExDataBuffer b;
    EXPECT_EQ(b.size(), 0u);
    EXPECT_THROW(b.top(), std::out_of_range);
    b.pop_front();
    EXPECT_EQ(b.size(), 0u);
}

TEST(MsgExDataBuffer, FrontPushesReadInReverseBackPushesInOrder)
{
    MsgExDataBuffer b;
    b.push_front("a", int64_t { 1 });
    b.push_front("b", int64_t { 2 });
    b.push_back("c", int64_t { 3 });
    b.push_back("d", std::string("x"));
    EXPECT_EQ(keys(b), "b;a;c;d;");
}

TEST(MsgExDataBuffer, CaptureOrderReadsFromTheFront)
{
    // the pcap receiver pushes its four entries to the front, then the analyser pushes "ts"
    MsgExDataBuffer b;
    b.push_front("port_dst", int64_t { 30001 });
    b.push_front("port_src", int64_t { 40000 });
    b.push_front("ip_dst", std::string("239.1.1.1"));
    b.push_front("ip_src", std::string("10.0.0.1"));
    b.push_front("ts", int64_t { 2000005000 });
    b.push_back("TemplateID", int64_t { 7 });
    EXPECT_EQ(keys(b), "ts;ip_src;ip_dst;port_src;port_dst;TemplateID;");
}

TEST(MsgExDataBuffer, ValuesKeepTheirKindAndSign)
{
    MsgExDataBuffer b;
    b.push_back("ts_diff", int64_t { -5 });
    b.push_back("ip_src", std::string("10.0.0.1"));
    b.push_back("ts", int64_t { -5 }); // keys need not be unique
    ASSERT_EQ(b.top().second.index(), 0u);
    EXPECT_EQ(std::get<0>(b.top().second), -5);
    b.pop_front();
    ASSERT_EQ(b.top().second.index(), 1u);
    EXPECT_EQ(std::get<1>(b.top().second), "10.0.0.1");
    EXPECT_EQ(b.size(), 2u);
}

// The buffer serves message after message; entries must come out in order whatever the
// earlier messages left in its slots (more front pushes than it keeps room for, values of
// the other kind in the same place).
TEST(MsgExDataBuffer, LaterMessagesReadInOrderWhateverEarlierOnesLeft)
{
    MsgExDataBuffer b;
    for (int round = 0; round < 3; ++round) {
        const auto keyOf = [](int k) {
            std::string key(1, 'f');
            key += std::to_string(k);
            return key;
        };
        std::string expected;
        for (int k = 11; k >= 0; --k) {
            expected += keyOf(k);
            expected += ';';
        }
        expected += "TemplateID;";
        for (int k = 0; k < 12; ++k) {
            const std::string key = keyOf(k);
            if ((k + round) % 2 == 0) {
                b.push_front(key, int64_t { k });
            } else {
                b.push_front(key, std::string(k * 10, 'v'));
            }
        }
        b.push_back("TemplateID", int64_t { round });
        EXPECT_EQ(b.size(), 13u);
        EXPECT_EQ(keys(b), expected);
        b.push_back("ts", std::string("late"));
        ASSERT_EQ(b.top().second.index(), 1u);
        EXPECT_EQ(std::get<1>(b.top().second), "late");
        b.clear();
        EXPECT_TRUE(b.empty());
    }
}
