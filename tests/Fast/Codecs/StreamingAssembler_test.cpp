/*
 * Drives StreamingAssembler end to end. A receiver fills buffers from the input, and the assembler
 * reads each message's header through the SeqHeader analyser, which records sequence numbers. It
 * passes the body to a GenericMessageBuilder, which reports messages and errors to a recording
 * consumer. decodeStream wires these together for a whole stream and collects the outcome,
 * including receiver counters checked to show that no buffer stays held at the end. Two receivers
 * defined here, one fed from another thread and one handing out fixed datagrams, cut the input at
 * chosen points.
 */
#include "Fast/Codecs/StreamingAssembler.h"

#include "Fast/Common/Exceptions.h"
#include "Fast/Communication/RawFileReceiver.h"
#include "Fast/Messages/GenericMessageBuilder.h"
#include "assembler_fixture.h"
#include "support/counting_receiver.h"

#include <gtest/gtest.h>

#include <boost/thread/mutex.hpp>

#include <chrono>
#include <sstream>
#include <thread>

using namespace assemblertest;

namespace {

struct Result
{
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::vector<uint32_t> seqs;
    bool stopped = false;
    size_t notHeld = 0;
    size_t buffers = 0;
};

// acceptErrors goes to the consumer and decides whether decoding continues after an error. reset
// makes each message start with a fresh dictionary.
Result decodeStream(const std::string& bytes, size_t bufferSize, bool acceptErrors = false, bool reset = false)
{
    testfast::RecordingConsumer consumer(acceptErrors);
    Fast::Codecs::GenericMessageBuilder builder(consumer, true);
    SeqHeader analyser;
    Fast::Codecs::StreamingAssembler assembler(testfast::parseTemplates(kTemplates), analyser, builder, false);
    assembler.setReset(reset);
    std::istringstream in(bytes);
    testfast::CountingFileReceiver receiver(in);
    // The second argument is the size of each buffer, and start must succeed before run decodes
    // the whole input.
    EXPECT_TRUE(receiver.start(assembler, bufferSize, 2));
    receiver.run();
    return { consumer.messages, consumer.errors, analyser.seqs, receiver.isStopping(), receiver.notHeld(),
        receiver.created() };
}

} // namespace

TEST(StreamingAssembler, BuffersCutAtEveryOffsetDecodeLikeOneBuffer)
{
    const std::string stream = header(1) + quote(1, "AAPL") + header(2) + quote(2, std::string(300, 'S')) + header(3)
        + counter(true, 5) + header(4) + counter(false) + header(5) + quote(5, "Z");
    // A buffer one byte larger than the stream takes all of it in one read, which gives the
    // reference result.
    const Result whole = decodeStream(stream, stream.size() + 1);
    ASSERT_EQ(whole.messages.size(), 5u);
    EXPECT_EQ(whole.messages[0], "1: MessageType[35]=X MsgSeqNum[34]=1 Symbol[55]=AAPL");
    // The fourth message carries no value and takes 5 from the dictionary that the third message
    // filled.
    EXPECT_EQ(whole.messages[3], "2: Value[]=5");
    EXPECT_EQ(whole.seqs, (std::vector<uint32_t> { 1, 2, 3, 4, 5 }));
    EXPECT_TRUE(whole.errors.empty());

    // Sizes from 1 byte upward cut the headers, the 300-character symbol and the counters at every
    // offset. Each result must match the one-buffer run, and no buffer may stay held.
    for (size_t size = 1; size <= stream.size(); ++size) {
        SCOPED_TRACE("buffer size " + std::to_string(size));
        const Result cut = decodeStream(stream, size);
        EXPECT_EQ(cut.messages, whole.messages);
        EXPECT_EQ(cut.seqs, whole.seqs);
        EXPECT_TRUE(cut.errors.empty());
        EXPECT_TRUE(cut.stopped);
        EXPECT_EQ(cut.notHeld, cut.buffers);
    }
}

TEST(StreamingAssembler, ShortStreamReadWholeAtStartIsStillDecoded)
{
    // the end of the input is met while the buffers are first filled
    const std::string stream = header(7) + quote(7, "ONE");
    // At 1500 bytes the input ends during the first fill, and its one message must still come out.
    const Result r = decodeStream(stream, 1500);
    EXPECT_EQ(r.messages, (std::vector<std::string> { "1: MessageType[35]=X MsgSeqNum[34]=7 Symbol[55]=ONE" }));
}

TEST(StreamingAssembler, EmptyStreamDecodesNothing)
{
    const Result r = decodeStream("", 16);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_TRUE(r.errors.empty());
    EXPECT_TRUE(r.stopped);
}

TEST(StreamingAssembler, RefusedErrorStopsTheStreamAndStrandsNoBuffer)
{
    const std::string stream = header(1) + quote(1, "A") + header(2) + unknownTemplate() + header(3) + quote(3, "C");
    for (size_t size : { size_t { 1 }, size_t { 5 }, size_t { 1500 } }) {
        SCOPED_TRACE(size);
        // Without acceptance, unknown template 99 ends decoding at every buffer size, so message 3
        // never arrives.
        const Result r = decodeStream(stream, size);
        EXPECT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.errors, (std::vector<std::string> { "[ERR D9] Unknown template ID:99" }));
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.notHeld, r.buffers);
    }
}

// Memory that ran out is no fault of the data, and reporting it as one would need memory the
// message still holds: it ends the stream and leaves to whoever runs it.
TEST(StreamingAssembler, RunningOutOfMemoryIsNoDecodingErrorAndEndsTheStream)
{
    const std::string stream = header(1) + quote(1, "A") + header(2) + quote(2, "B") + header(3) + quote(3, "C");
    for (size_t size : { size_t { 1 }, size_t { 5 }, size_t { 1500 } }) {
        SCOPED_TRACE(size);
        OutOfMemoryConsumer consumer(2);
        Fast::Codecs::GenericMessageBuilder builder(consumer, true);
        SeqHeader analyser;
        Fast::Codecs::StreamingAssembler assembler(testfast::parseTemplates(kTemplates), analyser, builder, false);
        std::istringstream in(stream);
        testfast::CountingFileReceiver receiver(in);
        ASSERT_TRUE(receiver.start(assembler, size, 2));
        EXPECT_THROW(receiver.run(), std::bad_alloc);
        EXPECT_EQ(
            consumer.messages, (std::vector<std::string> { "1: MessageType[35]=X MsgSeqNum[34]=1 Symbol[55]=A" }));
        EXPECT_TRUE(consumer.errors.empty());
        EXPECT_TRUE(receiver.isStopping());
        EXPECT_EQ(receiver.notHeld(), receiver.created());
    }
}

TEST(StreamingAssembler, AcceptedErrorGoesOnWithAHeaderWhereTheMessageFailed)
{
    const std::string stream = header(1) + unknownTemplate() + header(2) + quote(2, "B");
    // With errors accepted and 3-byte buffers, decoding resumes by reading a header where the
    // failed message stopped, so header 2 and its quote follow.
    const Result r = decodeStream(stream, 3, true);
    EXPECT_EQ(r.errors, (std::vector<std::string> { "[ERR D9] Unknown template ID:99" }));
    EXPECT_EQ(r.messages, (std::vector<std::string> { "1: MessageType[35]=X MsgSeqNum[34]=2 Symbol[55]=B" }));
    EXPECT_EQ(r.seqs, (std::vector<uint32_t> { 1, 2 }));
}

TEST(StreamingAssembler, ResetGivesEachMessageAFreshDictionary)
{
    const std::string stream = header(1) + counter(true, 5) + header(2) + counter(false);
    const Result kept = decodeStream(stream, 4);
    EXPECT_EQ(kept.messages, (std::vector<std::string> { "2: Value[]=5", "2: Value[]=5" }));

    // With reset, the second counter message finds no stored value and fails with a D-class error
    // instead of printing 5.
    const Result fresh = decodeStream(stream, 4, false, true);
    EXPECT_EQ(fresh.messages, (std::vector<std::string> { "2: Value[]=5" }));
    ASSERT_EQ(fresh.errors.size(), 1u);
    EXPECT_EQ(fresh.errors[0].rfind("[ERR D", 0), 0u) << fresh.errors[0];
}

TEST(StreamingAssembler, MessageCutByTheEndOfTheInputIsReported)
{
    const std::string full = quote(2, "LONGSYMBOL");
    const std::string stream = header(1) + quote(1, "A") + header(2) + full.substr(0, full.size() - 3);
    // The last quote is three bytes short, so it is reported as end of data (U03) after the first
    // message is delivered.
    const Result r = decodeStream(stream, 7);
    EXPECT_EQ(r.messages.size(), 1u);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].rfind("[ERR U03]", 0), 0u) << r.errors[0];
    EXPECT_EQ(r.notHeld, r.buffers);
}

TEST(StreamingAssembler, LogsTheStartAtInfoLevelWhenWanted)
{
    // Only at level 3 does start log "Start receiver.", prefixed with its level. run is never
    // called, so the one-byte input is never decoded.
    for (Fast::Common::Logger::LogLevel wanted : { 2, 3 }) {
        testfast::RecordingConsumer consumer(false, wanted);
        Fast::Codecs::GenericMessageBuilder builder(consumer, true);
        SeqHeader analyser;
        Fast::Codecs::StreamingAssembler assembler(testfast::parseTemplates(kTemplates), analyser, builder, false);
        std::istringstream in("x");
        Fast::Communication::RawFileReceiver receiver(in);
        ASSERT_TRUE(receiver.start(assembler, 8, 1));
        EXPECT_EQ(consumer.logs,
            wanted == 3 ? std::vector<std::string> { "3:Start receiver." } : std::vector<std::string> {});
    }
}

TEST(StreamingAssembler, ReadingOutsideAServicingPassIsAUsageError)
{
    testfast::RecordingConsumer consumer;
    Fast::Codecs::GenericMessageBuilder builder(consumer, true);
    SeqHeader analyser;
    Fast::Codecs::StreamingAssembler assembler(testfast::parseTemplates(kTemplates), analyser, builder, false);
    unsigned char b = 0;
    try {
        // No receiver is servicing the queue through this assembler, so reading a byte from it
        // throws UsageError.
        assembler.getByte(b);
        FAIL() << "no exception";
    } catch (const Fast::UsageError& e) {
        EXPECT_STREQ(e.what(), "Internal Error: StreamingAssembler::readByte called in the wrong scope.");
    }
}

namespace {

// Delivers chunks handed to it from another thread, one per buffer, like datagrams.
class FeedReceiver : public Fast::Communication::SynchReceiver
{
public:
    // Completes the read that fillBuffer left pending. Under bufferMutex_ it copies the bytes into
    // that buffer, marks them used, lowers readsInProgress_ and queues the buffer. Calling it with
    // no buffer pending fails the test.
    void deliver(const std::string& bytes)
    {
        boost::mutex::scoped_lock lock(bufferMutex_);
        Fast::Communication::LinkedBuffer* b = pending_;
        pending_ = nullptr;
        ASSERT_NE(b, nullptr);
        std::copy(bytes.begin(), bytes.end(), b->get());
        b->setUsed(bytes.size());
        --readsInProgress_;
        queueFilled(b);
    }
    // True while a requested buffer still waits for deliver.
    bool waiting()
    {
        boost::mutex::scoped_lock lock(bufferMutex_);
        return pending_ != nullptr;
    }

protected:
    bool initializeReceiver() override { return true; }
    bool fillBuffer(Fast::Communication::LinkedBuffer* buffer, boost::mutex::scoped_lock&) override
    {
        pending_ = buffer; // the read completes when deliver is called
        return true;
    }

private:
    Fast::Communication::LinkedBuffer* pending_ = nullptr;
};

} // namespace

TEST(StreamingAssembler, HeaderCutByTheEndOfABufferIsCompletedFromTheNext)
{
    testfast::RecordingConsumer consumer;
    Fast::Codecs::GenericMessageBuilder builder(consumer, true);
    SeqHeader analyser;
    Fast::Codecs::StreamingAssembler assembler(testfast::parseTemplates(kTemplates), analyser, builder, false);
    FeedReceiver receiver;
    // start must leave a buffer pending, because the first deliver below fills it.
    ASSERT_TRUE(receiver.start(assembler, 64, 1));

    // The first chunk ends two bytes into header 301, so that header can only be finished from the
    // second chunk.
    const std::string first = header(300) + quote(300, "A") + header(301).substr(0, 2);
    const std::string second = header(301).substr(2) + quote(301, "B");
    receiver.deliver(first);
    // The second chunk arrives from another thread only after the receiver has asked for the next
    // buffer, plus 20 ms, while tryServiceQueue runs here.
    std::thread later([&] {
        while (!receiver.waiting()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        receiver.deliver(second);
    });
    receiver.tryServiceQueue();
    later.join();
    EXPECT_EQ(analyser.seqs, (std::vector<uint32_t> { 300, 301 }));
    EXPECT_EQ(consumer.messages,
        (std::vector<std::string> { "1: MessageType[35]=X MsgSeqNum[34]=300 Symbol[55]=A",
            "1: MessageType[35]=X MsgSeqNum[34]=301 Symbol[55]=B" }));
    EXPECT_TRUE(consumer.errors.empty());
    receiver.stop();
}

namespace {

// Hands out the given pieces one per buffer, as datagrams arrive.
class DatagramReceiver : public Fast::Communication::SynchReceiver
{
public:
    explicit DatagramReceiver(std::vector<std::string> datagrams)
        : datagrams_(std::move(datagrams))
    {}

protected:
    bool initializeReceiver() override { return true; }
    // Each call gives one datagram its own buffer and queues it at once; it returns false once
    // every datagram has been handed out.
    bool fillBuffer(Fast::Communication::LinkedBuffer* buffer, boost::mutex::scoped_lock&) override
    {
        if (next_ == datagrams_.size()) {
            return false;
        }
        const std::string& d = datagrams_[next_++];
        std::copy(d.begin(), d.end(), buffer->get());
        buffer->setUsed(d.size());
        --readsInProgress_;
        queueFilled(buffer);
        return true;
    }

private:
    std::vector<std::string> datagrams_;
    size_t next_ = 0;
};

} // namespace

TEST(StreamingAssembler, AcceptedErrorResumingAtTheNextBufferDropsTheRestOfThatBuffer)
{
    const std::string trailing = header(9) + quote(9, "DROPPED");
    const std::string cut = quote(4, "CONTINUED");
    struct Case
    {
        const char* name;
        std::vector<std::string> datagrams;
        std::vector<uint32_t> seqs;
    };
    const Case cases[] = {
        { "error inside one datagram",
            { header(1) + quote(1, "A"), header(2) + unknownTemplate() + trailing, header(3) + quote(3, "C") },
            { 1, 2, 3 } },
        { "error in the second datagram of a message",
            { header(4) + cut.substr(0, 5), cut.substr(5) + header(5) + unknownTemplate() + trailing,
                header(6) + quote(6, "F") },
            { 4, 5, 6 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testfast::RecordingConsumer consumer(true);
        Fast::Codecs::GenericMessageBuilder builder(consumer, true);
        SeqHeader analyser;
        Fast::Codecs::StreamingAssembler assembler(testfast::parseTemplates(kTemplates), analyser, builder, false);
        // After an error, decoding restarts at the next datagram, so the trailing header 9 and its
        // DROPPED quote are skipped and seq 9 never appears. In the second case, message 4 spans
        // two datagrams, and the error in the later one drops only the rest of that datagram.
        assembler.setResumeAtNextBuffer(true);
        DatagramReceiver receiver(c.datagrams);
        ASSERT_TRUE(receiver.start(assembler, 64, 2));
        receiver.run();
        EXPECT_EQ(consumer.errors, (std::vector<std::string> { "[ERR D9] Unknown template ID:99" }));
        EXPECT_EQ(analyser.seqs, c.seqs);
        EXPECT_EQ(consumer.messages.size(), 2u);
        for (const std::string& m : consumer.messages) {
            EXPECT_EQ(m.find("DROPPED"), std::string::npos) << m;
        }
    }
}
