/*
 * Tests the receiver plumbing: BufferQueue and LinkedBuffer on their own, then RawFileReceiver
 * feeding ChunkAssembler, which notes the used size of each buffer it takes, and a receiver whose
 * reads never complete. A receiver is started with an assembler, a buffer size and a buffer count,
 * then run; the assembler takes filled buffers with getBuffer and gives each back with
 * releaseBuffer. The tests check the chunk sizes and that run ends on end of input, on the
 * assembler refusing, on an outside stop and on an exception. Counting receivers also check that
 * no buffer is made when start fails and that both buffers are back once run ends.
 */
#include "Fast/Communication/Assembler.h"
#include "Fast/Communication/LinkedBuffer.h"
#include "Fast/Communication/RawFileReceiver.h"

#include "Fast/Codecs/TemplateRegistry.h"
#include "support/counting_receiver.h"
#include "support/recording_consumer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

using Fast::Communication::BufferQueue;
using Fast::Communication::LinkedBuffer;

TEST(BufferQueue, KeepsArrivalOrderAndMovesWholeQueues)
{
    // One-byte buffers are enough, since the queue tests only compare buffer identities.
    LinkedBuffer a(1), b(1), c(1);
    BufferQueue q;
    EXPECT_TRUE(q.isEmpty());
    EXPECT_EQ(q.pop(), nullptr);
    q.push(&a);
    q.push(&b);
    BufferQueue other;
    other.push(&c);
    // Pushing a whole queue appends all of its buffers at the tail and leaves the source queue
    // empty.
    q.push(other);
    EXPECT_TRUE(other.isEmpty());
    EXPECT_EQ(q.peek(), &a);
    EXPECT_EQ(q.pop(), &a);
    EXPECT_EQ(q.pop(), &b);
    q.push(&a); // appending after a pop keeps the tail right
    EXPECT_EQ(q.pop(), &c);
    EXPECT_EQ(q.pop(), &a);
    EXPECT_EQ(q.pop(), nullptr);
    q.push(other); // an empty queue appends nothing
    EXPECT_TRUE(q.isEmpty());
}

TEST(LinkedBuffer, OwnsItsCapacityAndCountsWhatIsUsed)
{
    LinkedBuffer b(16);
    EXPECT_EQ(b.capacity(), 16u);
    EXPECT_EQ(b.used(), 0u);
    b.setUsed(5);
    EXPECT_EQ(b.used(), 5u);
    unsigned char outside[3] = { 1, 2, 3 };
    // A buffer over memory it does not own reports capacity 0, while get still points at the
    // outside bytes.
    LinkedBuffer view(outside, 3);
    EXPECT_EQ(view.capacity(), 0u);
    EXPECT_EQ(view.get()[2], 3);
}

namespace {

// Records the size of every buffer it is given, releasing each at once.
class ChunkAssembler : public Fast::Communication::Assembler
{
public:
    ChunkAssembler()
        : Assembler(emptyRegistry(), consumer_)
    {}
    // Takes buffers without waiting until none is left, notes each used size and releases each at
    // once; with refuse set, it returns false right after the first buffer.
    bool serviceQueue(Fast::Communication::Receiver& receiver) override
    {
        ++passes;
        while (LinkedBuffer* b = receiver.getBuffer(false)) {
            chunks.push_back(b->used());
            receiver.releaseBuffer(b);
            if (refuse) {
                return false;
            }
        }
        return true;
    }
    void receiverStarted(Fast::Communication::Receiver&) override { started = true; }

    std::vector<size_t> chunks;
    int passes = 0;
    bool started = false;
    bool refuse = false;

private:
    // Finalized with no templates, since this assembler never decodes anything.
    static Fast::Codecs::TemplateRegistryPtr emptyRegistry()
    {
        auto r = boost::make_shared<Fast::Codecs::TemplateRegistry>();
        r->finalize();
        return r;
    }
    testfast::RecordingConsumer consumer_;
};

} // namespace

TEST(RawFileReceiver, CutsTheFileIntoChunksOfTheBufferSizeThenStops)
{
    std::istringstream in(std::string(3500, 'x'));
    testfast::CountingFileReceiver receiver(in);
    ChunkAssembler assembler;
    ASSERT_TRUE(receiver.start(assembler, 1500, 2));
    EXPECT_TRUE(assembler.started);
    receiver.run();
    // 3500 bytes in 1500-byte buffers gives two full chunks and a last one of 3500 - 3000 = 500.
    EXPECT_EQ(assembler.chunks, (std::vector<size_t> { 1500, 1500, 500 }));
    EXPECT_TRUE(receiver.isStopping());
    // Both buffers are back with the receiver after the run.
    EXPECT_EQ(receiver.notHeld(), 2u);
}

TEST(RawFileReceiver, InputShorterThanTheBuffersIsDeliveredThoughItEndsAtStart)
{
    // For one, two or three buffers, 1000 bytes fit in the first 1500-byte buffer and arrive as a
    // single chunk.
    for (size_t count : { size_t { 1 }, size_t { 2 }, size_t { 3 } }) {
        std::istringstream in(std::string(1000, 'x'));
        Fast::Communication::RawFileReceiver receiver(in);
        ChunkAssembler assembler;
        ASSERT_TRUE(receiver.start(assembler, 1500, count));
        receiver.run();
        EXPECT_EQ(assembler.chunks, (std::vector<size_t> { 1000 }));
    }
}

TEST(RawFileReceiver, EmptyFileStopsWithoutData)
{
    testfast::TempDir dir;
    std::ifstream in(dir.write("empty.dump", ""), std::ios::binary);
    Fast::Communication::RawFileReceiver receiver(in);
    ChunkAssembler assembler;
    ASSERT_TRUE(receiver.start(assembler, 1500, 2));
    receiver.run();
    EXPECT_TRUE(assembler.chunks.empty());
    EXPECT_TRUE(receiver.isStopping());
}

TEST(RawFileReceiver, FileThatDidNotOpenDoesNotStart)
{
    testfast::TempDir dir;
    std::ifstream in(dir.file("missing.dump"), std::ios::binary);
    testfast::CountingFileReceiver receiver(in);
    ChunkAssembler assembler;
    EXPECT_FALSE(receiver.start(assembler, 1500, 2));
    // receiverStarted is not called, and created shows that no buffer was made.
    EXPECT_FALSE(assembler.started);
    EXPECT_EQ(receiver.created(), 0u);
}

TEST(RawFileReceiver, BuffersOfNoBytesAreRefused)
{
    std::istringstream in("abc");
    Fast::Communication::RawFileReceiver receiver(in);
    ChunkAssembler assembler;
    // A buffer size of 0 makes start return false.
    EXPECT_FALSE(receiver.start(assembler, 0, 2));
}

TEST(RawFileReceiver, AssemblerRefusingStopsTheReceiverWithItsBufferBack)
{
    std::istringstream in(std::string(50, 'x'));
    testfast::CountingFileReceiver receiver(in);
    ChunkAssembler assembler;
    assembler.refuse = true;
    ASSERT_TRUE(receiver.start(assembler, 10, 2));
    receiver.run();
    // Of the 50 bytes only the first 10-byte chunk is taken: the refusal ends the run after one
    // pass.
    EXPECT_EQ(assembler.chunks, (std::vector<size_t> { 10 }));
    EXPECT_EQ(assembler.passes, 1);
    EXPECT_TRUE(receiver.isStopping());
    EXPECT_EQ(receiver.notHeld(), 2u);
}

TEST(RawFileReceiver, StopFromOutsideEndsServicing)
{
    std::istringstream in(std::string(50, 'x'));
    Fast::Communication::RawFileReceiver receiver(in);
    ChunkAssembler assembler;
    ASSERT_TRUE(receiver.start(assembler, 10, 2));
    // Stopping before run makes run return without servicing anything, and tryServiceQueue then
    // gives 0.
    receiver.stop();
    receiver.run();
    EXPECT_TRUE(assembler.chunks.empty());
    EXPECT_EQ(receiver.tryServiceQueue(), 0u);
}

namespace {

// A source whose reads start but never complete, like a socket on a quiet feed.
class QuietReceiver : public Fast::Communication::Receiver
{
protected:
    // Starting always succeeds, and fillBuffer returns true without filling, so no buffer ever
    // becomes ready.
    bool initializeReceiver() override { return true; }
    bool fillBuffer(LinkedBuffer*, boost::mutex::scoped_lock&) override { return true; }
};

// Only reached when a call waited: a call that waits comes back once the receiver stops.
constexpr std::chrono::seconds kDeadline { 30 };

} // namespace

TEST(Receiver, GetBufferWithoutWaitingReturnsNullWhenNothingIsFilled)
{
    QuietReceiver receiver;
    ChunkAssembler assembler;
    ASSERT_TRUE(receiver.start(assembler, 8, 1));
    // The call runs on another thread so that a wait shows up as a missed deadline, not as a hung
    // test.
    auto running = std::async(std::launch::async, [&receiver] { return receiver.getBuffer(false); });
    const bool returned = running.wait_for(kDeadline) == std::future_status::ready;
    // Stop comes before the checks so that a call that is still waiting is released; otherwise the
    // future's destructor would block on it.
    receiver.stop();
    EXPECT_TRUE(returned) << "waited for a buffer";
    EXPECT_EQ(running.get(), nullptr);

    // stopped: a call that may wait does not wait either
    auto stopped = std::async(std::launch::async, [&receiver] { return receiver.getBuffer(true); });
    ASSERT_EQ(stopped.wait_for(kDeadline), std::future_status::ready) << "waited after the stop";
    EXPECT_EQ(stopped.get(), nullptr);
}

TEST(RawFileReceiver, ExceptionFromTheAssemblerEndsTheRunInsteadOfSpinning)
{
    struct Throwing : ChunkAssembler
    {
        bool serviceQueue(Fast::Communication::Receiver&) override { throw std::bad_alloc(); }
    };
    std::istringstream in(std::string(50, 'x'));
    Fast::Communication::RawFileReceiver receiver(in);
    Throwing assembler;
    ASSERT_TRUE(receiver.start(assembler, 10, 2));
    // The exception leaves run and the receiver is left stopping, so the second run returns
    // instead of servicing again.
    EXPECT_THROW(receiver.run(), std::bad_alloc);
    EXPECT_TRUE(receiver.isStopping());
    receiver.run(); // returns at once
    EXPECT_EQ(receiver.tryServiceQueue(), 0u);
}
