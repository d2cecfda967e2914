// The asynchronous receiver driven by completions posted to a real I/O context, without
// sockets: reads complete when the test delivers bytes or an error.
#include "Fast/Communication/AsioService.h"
#include "Fast/Communication/AsynchReceiver.h"

#include "Fast/Codecs/StreamingAssembler.h"
#include "Fast/Messages/GenericMessageBuilder.h"
#include "support/capture_stream.h"
#include "support/recording_consumer.h"
#include "support/sample_feed.h"
#include "support/sample_registry.h"
#include "support/seq_num_header.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace sample = testfast::sample;
using Fast::Communication::LinkedBuffer;

std::string Datagram(uint32_t seq)
{
    return sample::Datagram(sample::PlanMessage(seq));
}

// One read at a time, completed on the context's thread when the test delivers.
class ScriptedReceiver : public Fast::Communication::AsynchReceiver
{
public:
    using AsynchReceiver::AsynchReceiver;

    void deliver(const std::string& bytes, boost::system::error_code error = {})
    {
        boost::asio::post(ioContext(), [this, bytes, error] {
            LinkedBuffer* buffer = pending_;
            if (buffer == nullptr) {
                ++unread;
                return;
            }
            pending_ = nullptr;
            std::copy(bytes.begin(), bytes.end(), buffer->get());
            handleReceive(error, buffer, bytes.size());
        });
    }
    bool canStartRead() override { return pending_ == nullptr; }
    bool waitBuffer() override
    {
        ++waits;
        return AsynchReceiver::waitBuffer();
    }

    size_t unread = 0; // deliveries that found no read posted
    std::atomic<int> waits { 0 };

protected:
    bool initializeReceiver() override { return true; }
    bool fillBuffer(LinkedBuffer* buffer, boost::mutex::scoped_lock&) override
    {
        pending_ = buffer;
        return true;
    }

private:
    LinkedBuffer* pending_ = nullptr;
};

// Consumer that also notes, in one list shared by several, which pipeline took which number.
class TaggedConsumer : public testfast::RecordingConsumer
{
public:
    TaggedConsumer(bool acceptErrors, std::string tag, std::vector<std::string>& order)
        : RecordingConsumer(acceptErrors)
        , tag_(std::move(tag))
        , order_(order)
    {}
    bool consumeMessage(Fast::template_id_t templateId, Fast::Messages::Message& message) override
    {
        RecordingConsumer::consumeMessage(templateId, message);
        const std::string& text = messages.back();
        const size_t at = text.find("MsgSeqNum[34]=");
        order_.push_back(tag_ + text.substr(at + 14, text.find(' ', at) - at - 14));
        return true;
    }

private:
    std::string tag_;
    std::vector<std::string>& order_;
};

struct Pipeline
{
    Pipeline(
        boost::asio::io_context& io, std::vector<std::string>& order, const std::string& tag, bool acceptErrors = false)
        : consumer(acceptErrors, tag, order)
        , builder(consumer, true)
        , assembler(sample::Registry(), header, builder, false)
        , receiver(io)
    {
        assembler.setReset(true);
        // as for every datagram source: an error costs the rest of its datagram
        assembler.setResumeAtNextBuffer(true);
        EXPECT_TRUE(receiver.start(assembler, 1500, 2));
    }

    TaggedConsumer consumer;
    Fast::Codecs::GenericMessageBuilder builder;
    testfast::SeqNumHeader header;
    Fast::Codecs::StreamingAssembler assembler;
    ScriptedReceiver receiver;
};

// Runs fn on a thread of its own and waits for it to end, meanwhile doing whileRunning.
void RunsToTheEnd(const std::function<void()>& fn, const std::function<void()>& whileRunning)
{
    std::promise<void> ended;
    std::thread runner([&] {
        fn();
        ended.set_value();
    });
    whileRunning();
    testfast::JoinOrEnd(runner, ended.get_future(), "the run");
}

} // namespace

TEST(AsynchReceiver, ReceiveErrorIsReportedAndTheReceiveIsPostedAgainWhenAccepted)
{
    struct Case
    {
        bool accept;
        std::vector<std::string> order;
        bool stopped;
        size_t unread;
    };
    const Case cases[] = {
        { true, { "A1", "A2" }, false, 0 },
        { false, { "A1" }, true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accept ? "accepted" : "refused");
        boost::asio::io_context io;
        std::vector<std::string> order;
        Pipeline a(io, order, "A", c.accept);
        a.receiver.deliver(Datagram(1));
        a.receiver.deliver("", boost::asio::error::connection_refused);
        a.receiver.deliver(Datagram(2));
        io.run();
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(a.consumer.errors,
            (std::vector<std::string> {
                "communication: " + boost::system::error_code(boost::asio::error::connection_refused).message() }));
        EXPECT_EQ(a.receiver.isStopping(), c.stopped);
        EXPECT_EQ(a.receiver.unread, c.unread);
    }
}

TEST(AsynchReceiver, MessageCutByItsDatagramIsCompletedFromTheNextWhileOtherReceiversAreServed)
{
    boost::asio::io_context io;
    std::vector<std::string> order;
    Pipeline a(io, order, "A");
    Pipeline b(io, order, "B");
    const std::string split = Datagram(251); // a snapshot, long enough to cut anywhere
    a.receiver.deliver(split.substr(0, 40));
    b.receiver.deliver(Datagram(7));
    b.receiver.deliver(Datagram(8));
    a.receiver.deliver(split.substr(40));
    a.receiver.deliver(Datagram(252));
    io.run();
    EXPECT_EQ(order, (std::vector<std::string> { "B7", "B8", "A251", "A252" }));
    EXPECT_TRUE(a.consumer.errors.empty());
    EXPECT_TRUE(b.consumer.errors.empty());
    EXPECT_GE(a.receiver.waits, 1);
}

// Two receivers each get a message that runs past its datagram, A first; then their next
// datagrams come in either order. A waits for its rest; B, finding A waiting, gives its
// message up at once, so neither holds the other back.
TEST(AsynchReceiver, MessageRunningPastItsDatagramWhileAnotherReceiverWaitsIsGivenUpAtOnce)
{
    struct Delivery
    {
        char to;
        std::string bytes;
    };
    struct Case
    {
        const char* name;
        std::vector<Delivery> next;
        std::vector<std::string> order;
    };
    const std::string waiting = Datagram(251); // snapshots, long enough to cut anywhere
    const std::string givenUp = Datagram(252);
    const Case cases[] = {
        { "the waiting one goes on first",
            { { 'A', waiting.substr(40) }, { 'A', Datagram(3) }, { 'A', Datagram(4) }, { 'A', Datagram(5) },
                { 'A', Datagram(6) }, { 'B', Datagram(7) }, { 'B', Datagram(8) } },
            { "A1", "B2", "A251", "A3", "A4", "A5", "A6", "B7", "B8" } },
        { "the other one goes on first",
            { { 'B', Datagram(7) }, { 'B', Datagram(8) }, { 'B', Datagram(9) }, { 'B', Datagram(10) },
                { 'A', waiting.substr(40) }, { 'A', Datagram(3) } },
            { "A1", "B2", "B7", "B8", "B9", "B10", "A251", "A3" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boost::asio::io_context io;
        std::vector<std::string> order;
        Pipeline a(io, order, "A", true);
        Pipeline b(io, order, "B", true);
        a.receiver.deliver(Datagram(1) + waiting.substr(0, 40));
        b.receiver.deliver(Datagram(2) + givenUp.substr(0, 40));
        for (const Delivery& d : c.next) {
            (d.to == 'A' ? a : b).receiver.deliver(d.bytes);
        }
        io.run();
        EXPECT_EQ(order, c.order);
        EXPECT_TRUE(a.consumer.errors.empty()) << a.consumer.errors.front();
        EXPECT_EQ(b.consumer.errors, (std::vector<std::string> { Fast::Communication::AsynchReceiver::kWaitRefused }));
        EXPECT_EQ(a.receiver.unread + b.receiver.unread, 0u) << "datagrams found no read posted";
    }
}

TEST(AsynchReceiver, WaitForTheRestOfAMessageEndsWhenTheContextStops)
{
    boost::asio::io_context io;
    // stands for the sockets' pending reads, which keep a real context busy
    auto work = boost::asio::make_work_guard(io);
    std::vector<std::string> order;
    Pipeline a(io, order, "A");
    RunsToTheEnd([&] { a.receiver.run(); },
        [&] {
            a.receiver.deliver(Datagram(251).substr(0, 40));
            ASSERT_TRUE(testfast::WaitUntil([&] { return a.receiver.waits > 0; }));
            io.stop(); // as a stop of another receiver on the same context does
        });
    // the cut message is reported; the system's consumer keeps quiet about it at a stop
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(a.consumer.errors.size(), 1u);
}

TEST(AsioService, HandlerExceptionIsWrittenToStandardErrorAndTheContextRunsOn)
{
    boost::asio::io_context io;
    Fast::Communication::AsioService service(io);
    std::vector<long> running;
    boost::asio::post(io, [&] { running.push_back(service.runningThreadCount()); });
    boost::asio::post(io, [] { throw std::runtime_error("handler failed"); });
    boost::asio::post(io, [&] { running.push_back(service.runningThreadCount()); });
    testfast::CaptureStream err(std::cerr);
    service.run();
    EXPECT_EQ(err.str(), "handler failed\n");
    EXPECT_EQ(running, (std::vector<long> { 1, 1 }));
    EXPECT_EQ(service.runningThreadCount(), 0);
}
