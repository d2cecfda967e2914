/*
 * Checks PresenceMap, which turns stop-bit bytes from a source into bits. Each byte gives its
 * seven low bits, highest first, and the byte with the top bit set ends the map. Tests decode
 * through a ByteSource and then read bits in one of two ways: in order with checkNextField, which
 * moves a cursor, or by index with checkSpecificField, which leaves the cursor alone. The last
 * tests check the ByteSource itself: its runs, its refills and its end of data.
 */
#include "Fast/Codecs/PresenceMap.h"
#include "Fast/Common/Exceptions.h"
#include "codec_test_support.h"
#include <gtest/gtest.h>

using codectest::ByteSource;
using codectest::hex;
using Fast::Codecs::PresenceMap;

namespace {

// Reads count bits in order, continuing from the map's cursor, so two calls on one map read
// consecutive bits.
std::string bits(PresenceMap& map, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += map.checkNextField() ? '1' : '0';
    }
    return out;
}

TEST(PresenceMap, SingleByteSetsFirstBitOnly)
{
    PresenceMap map(7);
    ByteSource source(hex("C0"));
    map.decode(source);
    // C0 carries the stop bit and data bit 0x40, so only bit 0 is set, and reads past the seven
    // bits of capacity return 0.
    EXPECT_EQ(bits(map, 10), "1000000000");
}

TEST(PresenceMap, StopByteAloneIsEmpty)
{
    PresenceMap map(7);
    ByteSource source(hex("80"));
    map.decode(source);
    EXPECT_EQ(bits(map, 30), std::string(30, '0'));
}

TEST(PresenceMap, ThirdByteLowBitIsBitTwenty)
{
    PresenceMap map(21);
    ByteSource source(hex("00 00 81"));
    map.decode(source);
    // The third byte's data bits are indices 14 to 20, and 0x81 sets its lowest one, index 20.
    EXPECT_EQ(bits(map, 21), std::string(20, '0') + "1");
}

TEST(PresenceMap, UndecodedMapReadsAbsent)
{
    PresenceMap map(0);
    EXPECT_EQ(bits(map, 5), "00000");
    EXPECT_FALSE(map.checkSpecificField(0));
}

TEST(PresenceMap, GrowsBeyondItsCapacity)
{
    PresenceMap map(7);
    Fast::uchar all = 0x7F;
    codectest::Bytes bytes(25, all);
    bytes.back() = 0xFF;
    ByteSource source(bytes);
    map.decode(source);
    // 25 bytes of seven set bits make 175 bits, far past the capacity of 7, and the next three
    // in-order reads fall past the end and return 0.
    EXPECT_EQ(bits(map, 175), std::string(175, '1'));
    EXPECT_EQ(bits(map, 3), "000");
    EXPECT_TRUE(map.checkSpecificField(174));
    EXPECT_FALSE(map.checkSpecificField(175));
}

TEST(PresenceMap, VeryLongMapIsReadInLinearTime)
{
    PresenceMap map(7);
    codectest::Bytes bytes(1000000, 0x00);
    bytes.back() = 0x81;
    ByteSource source(bytes);
    map.decode(source);
    // A million bytes give seven million bits, and 0x81 sets only index 6,999,999. Index 6,999,992
    // is the first bit of that last byte, and 7,000,000 lies past the end.
    EXPECT_FALSE(map.checkSpecificField(6999992));
    EXPECT_TRUE(map.checkSpecificField(6999999));
    EXPECT_FALSE(map.checkSpecificField(7000000));
}

TEST(PresenceMap, LargeMapsAllocateAndStillRead)
{
    PresenceMap map(300);
    ByteSource source(hex("40 00 81"));
    map.decode(source);
    EXPECT_EQ(bits(map, 21), "100000000000000000001");
}

TEST(PresenceMap, SpecificBitLeavesOrderAlone)
{
    PresenceMap map(14);
    ByteSource source(hex("40 90"));
    map.decode(source);
    // The data 0010000 in 0x90 makes index 9 the only set bit among 7 to 13, and the in-order
    // reads still begin at bit 0.
    EXPECT_TRUE(map.checkSpecificField(9));
    EXPECT_FALSE(map.checkSpecificField(8));
    EXPECT_EQ(bits(map, 8), "10000000");
}

TEST(PresenceMap, SevenChecksMoveToNextByte)
{
    PresenceMap map(14);
    ByteSource source(hex("00 C0"));
    map.decode(source);
    EXPECT_EQ(bits(map, 7), "0000000");
    EXPECT_TRUE(map.checkNextField());
}

TEST(PresenceMap, ReadsTheSameInWholeOrSplitRuns)
{
    // A one-byte map is taken from the run at once; the others, and any map when the run
    // is empty, are read byte by byte, across runs.
    struct Case
    {
        const char* bytes;
        size_t bitCount;
        const char* expected;
    };
    const Case cases[] = {
        { "C0", 7, "1000000" },
        { "A5", 7, "0100101" },
        { "00 C0", 14, "00000001000000" },
        { "40 00 81", 21, "100000000000000000001" },
    };
    for (const Case& c : cases) {
        for (size_t run : { 0, 1, 2 }) {
            // A byte of another field first, so a run of one leaves the map's run empty.
            ByteSource source(hex(std::string("01 ") + c.bytes), run);
            unsigned char before = 0;
            ASSERT_TRUE(source.getByte(before));
            PresenceMap map(c.bitCount);
            map.decode(source);
            EXPECT_EQ(bits(map, c.bitCount), c.expected) << c.bytes << " in runs of " << run;
            // No byte may be left over, however the map's bytes are split into runs.
            EXPECT_EQ(source.unread(), 0u) << c.bytes << " in runs of " << run;
        }
    }
}

TEST(PresenceMap, EndOfDataInsideMapIsCodedError)
{
    PresenceMap map(14);
    ByteSource source(hex("00"));
    try {
        map.decode(source);
        FAIL() << "no error";
    } catch (const Fast::EncodingError& e) {
        EXPECT_STREQ(e.what(), "[ERR U03] EOF while decoding presence map.");
    }
}

TEST(PresenceMap, DecodeClearsAnEarlierMap)
{
    PresenceMap map(14);
    ByteSource first(hex("7F FF"));
    map.decode(first);
    ByteSource second(hex("C0"));
    map.decode(second);
    // Bits 7 to 13 set by the first decode must read 0 after the second one.
    EXPECT_EQ(bits(map, 14), "10000000000000");
}

TEST(DataSource, RefillsWhenRunIsExhausted)
{
    ByteSource source(hex("01 02 03"), 2);
    unsigned char byte = 0;
    ASSERT_TRUE(source.getByte(byte));
    ASSERT_TRUE(source.getByte(byte));
    // With runs of two, the third byte needs a second buffer, and position 1 is counted inside
    // that new run.
    EXPECT_EQ(source.getBufferCalls(), 1);
    ASSERT_TRUE(source.getByte(byte));
    EXPECT_EQ(byte, 0x03);
    EXPECT_EQ(source.position(), 1u);
    EXPECT_EQ(source.getBufferCalls(), 2);
}

TEST(DataSource, EndOfDataLeavesValueAndAsksAgain)
{
    ByteSource source(hex(""));
    unsigned char byte = 0x55;
    EXPECT_FALSE(source.getByte(byte));
    EXPECT_EQ(byte, 0x55);
    // At end of data the byte keeps its old value and each call asks for a buffer again.
    EXPECT_FALSE(source.getByte(byte));
    EXPECT_EQ(source.getBufferCalls(), 2);
}

TEST(DataSource, BytesAvailableRefillsOnlyWhenExhausted)
{
    ByteSource source(hex("01 02 03"), 2);
    EXPECT_EQ(source.bytesAvailable(), 2);
    EXPECT_EQ(source.getBufferCalls(), 1);
    EXPECT_EQ(source.bytesAvailable(), 2);
    EXPECT_EQ(source.getBufferCalls(), 1);
    unsigned char byte = 0;
    source.getByte(byte);
    source.getByte(byte);
    EXPECT_EQ(source.bytesAvailable(), 1);
    source.getByte(byte);
    EXPECT_EQ(source.bytesAvailable(), 0);
    // Once every byte is read, bytesAvailable reports 0 and both the run size and the position are
    // 0.
    EXPECT_EQ(source.runSize(), 0u);
    EXPECT_EQ(source.position(), 0u);
}

} // namespace
