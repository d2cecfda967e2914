/*
 * Drives MessagePerPacketAssembler, which splits each packet behind a packet header into messages
 * behind their own headers, using the real GenericMessageBuilder and a recording consumer.
 * Pipeline wires an assembler with no packet header and SeqHeader as the message header. Some
 * tests wire their own, to put SeqHeader on packets or to use a consumer that throws. Cases cover
 * empty and multi-message packets, headers that run short, messages cut off at the packet end, the
 * hex log of each packet, and a file receiver that stops while giving back every buffer.
 */
#include "Fast/Codecs/MessagePerPacketAssembler.h"

#include "Fast/Messages/GenericMessageBuilder.h"
#include "assembler_fixture.h"
#include "support/counting_receiver.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace assemblertest;

namespace {

struct Pipeline
{
    // acceptErrors decides the consumer's reply to decoding errors, and decodeBuffer's result
    // follows that reply.
    explicit Pipeline(bool acceptErrors = true, Fast::Common::Logger::LogLevel wanted = 2)
        : consumer(acceptErrors, wanted)
        , builder(consumer, true)
        , assembler(testfast::parseTemplates(kTemplates), packetHeader, messageHeader, builder)
    {}
    bool decode(const std::string& packet)
    {
        // decodeBuffer takes unsigned bytes, so the string's storage is reinterpreted.
        return assembler.decodeBuffer(reinterpret_cast<const unsigned char*>(packet.data()), packet.size());
    }

    // Members are declared in the order they are built, so the consumer, the builder and both
    // header analyzers exist before the assembler receives them.
    testfast::RecordingConsumer consumer;
    Fast::Codecs::GenericMessageBuilder builder;
    Fast::Codecs::NoHeaderAnalyzer packetHeader;
    SeqHeader messageHeader;
    Fast::Codecs::MessagePerPacketAssembler assembler;
};

const std::string kQuote7 = "1: MessageType[35]=X MsgSeqNum[34]=7 Symbol[55]=G";

} // namespace

TEST(MessagePerPacketAssembler, EmptyPacketDecodesNothing)
{
    Pipeline p;
    EXPECT_TRUE(p.decode(""));
    EXPECT_TRUE(p.consumer.messages.empty());
    EXPECT_TRUE(p.consumer.errors.empty());
}

TEST(MessagePerPacketAssembler, EveryMessageOfAPacketIsDecodedBehindItsHeader)
{
    Pipeline p;
    EXPECT_TRUE(p.decode(header(5) + quote(5, "A") + header(6) + counter(true, 9)));
    EXPECT_EQ(p.consumer.messages,
        (std::vector<std::string> { "1: MessageType[35]=X MsgSeqNum[34]=5 Symbol[55]=A", "2: Value[]=9" }));
    // SeqHeader records the number from each message header it parsed.
    EXPECT_EQ(p.messageHeader.seqs, (std::vector<uint32_t> { 5, 6 }));
}

TEST(MessagePerPacketAssembler, MessageHeaderRunningDryIgnoresTheRestAndTheNextPacketDecodes)
{
    Pipeline p(false);
    // The two trailing bytes are too short for a message header, so the rest is dropped with an
    // error and the analyzer is reset once.
    EXPECT_TRUE(p.decode(header(5) + quote(5, "A") + "\x01\x02"));
    EXPECT_EQ(
        p.consumer.errors, (std::vector<std::string> { "Invalid message header.  Ignoring remainder of packet." }));
    EXPECT_EQ(p.messageHeader.resets, 1);
    EXPECT_TRUE(p.decode(header(7) + quote(7, "G")));
    EXPECT_EQ(p.consumer.messages.back(), kQuote7);
}

TEST(MessagePerPacketAssembler, PacketHeaderRunningDryIgnoresThePacket)
{
    testfast::RecordingConsumer consumer(false);
    Fast::Codecs::GenericMessageBuilder builder(consumer, true);
    SeqHeader packetHeader;
    SeqHeader messageHeader;
    Fast::Codecs::MessagePerPacketAssembler assembler(
        testfast::parseTemplates(kTemplates), packetHeader, messageHeader, builder);
    const std::string shortPacket = "\x01\x02";
    // With SeqHeader as the packet header, two bytes cannot hold it. The packet is dropped, yet
    // decodeBuffer still returns true.
    EXPECT_TRUE(assembler.decodeBuffer(reinterpret_cast<const unsigned char*>(shortPacket.data()), 2));
    EXPECT_EQ(consumer.errors, (std::vector<std::string> { "Invalid header in packet.  Ignoring packet." }));
    EXPECT_EQ(packetHeader.resets, 1);
    // The good packet carries a packet header, then a message header, then the quote.
    const std::string good = header(1) + header(7) + quote(7, "G");
    EXPECT_TRUE(assembler.decodeBuffer(reinterpret_cast<const unsigned char*>(good.data()), good.size()));
    EXPECT_EQ(consumer.messages, (std::vector<std::string> { kQuote7 }));
}

TEST(MessagePerPacketAssembler, MessageNeverReachesIntoTheNextPacket)
{
    const std::string full = quote(8, "SPLIT");
    for (bool accept : { true, false }) {
        Pipeline p(accept);
        // The quote is cut off after four bytes and hits end of data (U03). decodeBuffer returns
        // whatever the consumer answered to that error.
        EXPECT_EQ(p.decode(header(8) + full.substr(0, 4)), accept);
        ASSERT_EQ(p.consumer.errors.size(), 1u);
        EXPECT_EQ(p.consumer.errors[0].rfind("[ERR U03]", 0), 0u) << p.consumer.errors[0];
        // the next packet starts clean, not with the rest of the last one
        EXPECT_TRUE(p.decode(header(7) + quote(7, "G")));
        EXPECT_EQ(p.consumer.messages, (std::vector<std::string> { kQuote7 }));
    }
}

TEST(MessagePerPacketAssembler, VerboseLogShowsEachPacketInHex)
{
    Pipeline p(true, 4);
    std::string packet(33, '\0');
    for (size_t i = 0; i < packet.size(); ++i) {
        // Byte i is i*8 modulo 256, so byte 32 wraps to 00 and is printed alone on a second line
        // after the 32 bytes of the first.
        packet[i] = static_cast<char>(i * 8);
    }
    p.decode("");
    p.decode(packet);
    ASSERT_EQ(p.consumer.logs.size(), 2u);
    // The bracketed number counts packets, and even the empty packet is logged.
    EXPECT_EQ(p.consumer.logs[0], "4:Received[1]: 0 bytes\n\n");
    EXPECT_EQ(p.consumer.logs[1],
        "4:Received[2]: 33 bytes\n"
        "00 08 10 18 20 28 30 38 40 48 50 58 60 68 70 78 80 88 90 98 a0 a8 b0 b8 c0 c8 d0 d8 e0 e8 f0 f8 \n"
        "00 \n");
}

TEST(MessagePerPacketAssembler, RefusedErrorStopsServicingAndReleasesTheBuffer)
{
    // each 8-byte buffer is one packet
    const std::string good = header(7) + quote(7, "G");
    ASSERT_EQ(good.size(), 8u);
    // This packet names template 99, which is not registered.
    const std::string bad = header(2) + unknownTemplate() + "??";
    const std::string stream = good + bad + good;
    Pipeline p(false, 3);
    std::istringstream in(stream);
    testfast::CountingFileReceiver receiver(in);
    ASSERT_TRUE(receiver.start(p.assembler, 8, 2));
    EXPECT_EQ(p.consumer.logs, (std::vector<std::string> { "3:Receiver started" }));
    receiver.run();
    // Only the first packet's quote arrives: the consumer refuses the unknown-template error, so
    // the third packet is never decoded.
    EXPECT_EQ(p.consumer.messages, (std::vector<std::string> { kQuote7 }));
    ASSERT_GE(p.consumer.errors.size(), 1u);
    EXPECT_EQ(p.consumer.errors.back(), "[ERR D9] Unknown template ID:99");
    EXPECT_TRUE(receiver.isStopping());
    // Every buffer the receiver created is free again once it stops.
    EXPECT_EQ(receiver.notHeld(), receiver.created());
}

TEST(MessagePerPacketAssembler, RunningOutOfMemoryIsNoDecodingErrorAndEndsServicing)
{
    // each 8-byte buffer is one packet
    const std::string good = header(7) + quote(7, "G");
    ASSERT_EQ(good.size(), 8u);
    OutOfMemoryConsumer consumer(2);
    Fast::Codecs::GenericMessageBuilder builder(consumer, true);
    Fast::Codecs::NoHeaderAnalyzer packetHeader;
    SeqHeader messageHeader;
    Fast::Codecs::MessagePerPacketAssembler assembler(
        testfast::parseTemplates(kTemplates), packetHeader, messageHeader, builder);
    std::istringstream in(good + good + good);
    testfast::CountingFileReceiver receiver(in);
    ASSERT_TRUE(receiver.start(assembler, 8, 2));
    // The bad_alloc leaves run instead of being reported as a decoding error, after the first
    // quote was delivered.
    EXPECT_THROW(receiver.run(), std::bad_alloc);
    EXPECT_EQ(consumer.messages, (std::vector<std::string> { kQuote7 }));
    EXPECT_TRUE(consumer.errors.empty());
    EXPECT_TRUE(receiver.isStopping());
    EXPECT_EQ(receiver.notHeld(), receiver.created());
}
