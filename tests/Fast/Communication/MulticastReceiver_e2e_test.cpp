// The library's multicast receiver on real sockets inside a private network.
#include "Fast/Communication/MulticastReceiver.h"

#include "Fast/Codecs/StreamingAssembler.h"
#include "Fast/Messages/GenericMessageBuilder.h"
#include "support/net_namespace.h"
#include "support/recording_consumer.h"
#include "support/sample_feed.h"
#include "support/sample_registry.h"
#include "support/seq_num_header.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace sample = testfast::sample;

// Wraps the sample plan message for seq into one datagram, so each message's seq can be read back
// from the header on arrival.
std::string Datagram(uint32_t seq)
{
    return sample::Datagram(sample::PlanMessage(seq));
}

// Stops the receiver it is given when a message arrives, on the receiving thread.
class StoppingConsumer : public testfast::RecordingConsumer
{
public:
    // Records first, so the message that triggers the stop is counted too, then stops the
    // receiver, if one is set, on the thread that delivered the message; it returns true for every
    // message.
    bool consumeMessage(Fast::template_id_t templateId, Fast::Messages::Message& message) override
    {
        RecordingConsumer::consumeMessage(templateId, message);
        if (stopAtMessage != nullptr) {
            stopAtMessage->stop();
        }
        return true;
    }
    // Null by default, so the consumer only records.
    Fast::Communication::Receiver* stopAtMessage = nullptr;
};

// One receive chain per receiver, from receiver to assembler to header and builder to consumer.
// Members are built in declaration order, so consumer, builder and header exist before the
// assembler that is handed them.
struct Pipeline
{
    explicit Pipeline(boost::asio::io_context& io)
        : builder(consumer, true)
        , assembler(sample::Registry(), header, builder, false)
        , receiver(io)
    {
        assembler.setReset(true);
    }
    // 65507 bytes is the largest UDP payload over IPv4 (65535 minus the 20-byte IP and 8-byte UDP
    // headers), so no datagram is cut; the receiver gets two buffers.
    bool start() { return receiver.start(assembler, 65507, 2); }

    StoppingConsumer consumer;
    Fast::Codecs::GenericMessageBuilder builder;
    testfast::SeqNumHeader header;
    Fast::Codecs::StreamingAssembler assembler;
    Fast::Communication::MulticastReceiver receiver;
};

class MulticastFeeds : public ::testing::Test
{
protected:
    // A throw while entering the private network fails the test before any socket is made.
    void SetUp() override { ASSERT_NO_THROW(testfast::enterPrivateNetwork()); }

    // Shared by every pipeline in a test, so running one receiver also drives the sockets of the
    // others.
    boost::asio::io_context io_;
};

} // namespace

TEST_F(MulticastFeeds, EachReceiverGetsOnlyTheGroupsItJoinedEvenOnASharedPort)
{
    // Two groups on one port, bound to the wildcard address: Linux would give each socket
    // both groups unless told not to.
    Pipeline one(io_);
    one.receiver.addFeed("one", "0.0.0.0", "239.195.10.1", "127.0.0.1", "0.0.0.0", 21201);
    Pipeline two(io_);
    // Same port and wildcard bind as "one", but a different group, so only the group joined tells
    // the two sockets apart.
    two.receiver.addFeed("two-a", "0.0.0.0", "239.195.10.2", "127.0.0.1", "0.0.0.0", 21201);
    two.receiver.addFeed("two-b", "127.0.0.1", "239.195.10.3", "127.0.0.1", "0.0.0.0", 21202);
    ASSERT_TRUE(one.start());
    ASSERT_TRUE(two.start());
    // Only one's run is called, yet two's feeds are served too, since both receivers work through
    // the same io_.
    std::thread network([&] { one.receiver.run(); });

    testfast::MulticastSender sender;
    sender.send("239.195.10.2", 21201, Datagram(2)); // before one's own: it would come first
    sender.send("239.195.10.1", 21201, Datagram(1));
    sender.send("239.195.10.3", 21202, Datagram(3));
    // Waits for at least one message at one and two at two; anything extra shows up in the seq
    // checks below.
    const bool arrived = testfast::WaitUntil([&] { return one.header.count >= 1 && two.header.count >= 2; });
    // Stopping and joining before any assert leaves no joinable thread behind when an assert
    // returns early on a timeout.
    one.receiver.stop();
    network.join();
    ASSERT_TRUE(arrived) << one.header.count << " " << two.header.count;
    EXPECT_EQ(one.header.seqs, (std::vector<uint32_t> { 1 }));
    // Two's feeds are separate sockets, so the order of their arrivals is not fixed.
    std::sort(two.header.seqs.begin(), two.header.seqs.end());
    EXPECT_EQ(two.header.seqs, (std::vector<uint32_t> { 2, 3 }));
    EXPECT_TRUE(one.consumer.errors.empty());
    EXPECT_TRUE(two.consumer.errors.empty());
}

TEST_F(MulticastFeeds, StartFailureLogsTheSeriousLineNamingTheFeedAndClosesEveryFeed)
{
    struct Case
    {
        const char* name;
        const char* source;
        const char* listen;
        const char* bind;
        const char* cause;
    };
    // A bind to an address that is not local fails in bind; a join on an interface that is not
    // local fails in set_option, with or without a source.
    const Case cases[] = {
        { "bind address not local", "0.0.0.0", "127.0.0.1", "10.9.9.9", "bind: " },
        { "plain join on an interface not local", "0.0.0.0", "10.9.9.9", "0.0.0.0", "set_option: " },
        { "source-specific join on an interface not local", "127.0.0.1", "10.9.9.9", "0.0.0.0", "set_option: " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pipeline per case, so each case's log starts empty.
        Pipeline p(io_);
        // The good feed is there to show afterwards that a failure closes the feeds that opened
        // fine as well.
        p.receiver.addFeed("good", "0.0.0.0", "239.195.11.1", "127.0.0.1", "0.0.0.0", 21301);
        p.receiver.addFeed("bad", c.source, "239.195.11.2", c.listen, c.bind, 21302);
        EXPECT_FALSE(p.start());
        ASSERT_EQ(p.consumer.logs.size(), 1u);
        const std::string& line = p.consumer.logs[0];
        const std::string start = std::string("1:Error ") + c.cause;
        const std::string end = std::string(" joining multicast group  for feed bad: 239.195.11.2 via interface ")
            + c.listen + ":21302";
        EXPECT_EQ(line.rfind(start, 0), 0u) << line;
        // The size check comes first because compare throws when its position is past the end of
        // the string.
        EXPECT_TRUE(line.size() > end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) << line;
        // An empty listing means no UDP socket is left on the good feed's port.
        EXPECT_EQ(testfast::udpSocketsOnPort(21301), "");
    }
}

TEST_F(MulticastFeeds, ReceiveBufferSizeIsSetOnEveryFeedsSocket)
{
    Pipeline p(io_);
    p.receiver.addFeed("a", "0.0.0.0", "239.195.12.1", "127.0.0.1", "0.0.0.0", 21401);
    p.receiver.addFeed("b", "0.0.0.0", "239.195.12.2", "127.0.0.1", "0.0.0.0", 21402);
    ASSERT_TRUE(p.start());
    // The second size is smaller, so the option is shown to shrink the buffer as well as grow it.
    for (int size : { 100000, 50000 }) {
        p.receiver.SetReceiveBufSize(size);
        // the kernel keeps twice what it is asked for, for its own bookkeeping
        const std::string kept = ",rb" + std::to_string(2 * size) + ",";
        EXPECT_NE(testfast::udpSocketsOnPort(21401).find(kept), std::string::npos) << testfast::udpSocketsOnPort(21401);
        EXPECT_NE(testfast::udpSocketsOnPort(21402).find(kept), std::string::npos) << testfast::udpSocketsOnPort(21402);
    }
}

TEST_F(MulticastFeeds, DatagramsInFlightAtStopAreNotDeliveredAndTheFeedIsClosed)
{
    Pipeline p(io_);
    p.receiver.addFeed("f", "0.0.0.0", "239.195.13.1", "127.0.0.1", "0.0.0.0", 21501);
    // The consumer stops this receiver from inside the first message's delivery.
    p.consumer.stopAtMessage = &p.receiver;
    ASSERT_TRUE(p.start());
    // The witness, joined to the same group, sees both datagrams, so both were sent before run
    // starts.
    testfast::MulticastListener witness("239.195.13.1", 21501);
    testfast::MulticastSender sender;
    sender.send("239.195.13.1", 21501, Datagram(1));
    sender.send("239.195.13.1", 21501, Datagram(2));
    std::string seen;
    ASSERT_TRUE(witness.receive(seen, 5000));
    ASSERT_TRUE(witness.receive(seen, 5000));

    p.receiver.run(); // the consumer stops the receiver, and with it the context, at message 1
    // The context stopped with the receiver, so it has to be restarted before poll runs the
    // handlers that are ready without blocking.
    io_.restart();
    io_.poll(); // whatever completes now comes after the stop
    // Datagram 2 was pending but is not delivered after the stop.
    EXPECT_EQ(p.consumer.messages.size(), 1u);
    EXPECT_EQ(p.header.seqs, (std::vector<uint32_t> { 1 }));
    EXPECT_TRUE(p.receiver.isStopping());
    // The listing must no longer show the feed's wildcard bind on its port.
    EXPECT_EQ(testfast::udpSocketsOnPort(21501).find("0.0.0.0:21501"), std::string::npos)
        << testfast::udpSocketsOnPort(21501);
}
