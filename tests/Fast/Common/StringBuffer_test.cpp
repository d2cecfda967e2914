/*
 * Tests StringBuffer, a byte string that keeps up to 48 bytes inside the object and moves to the
 * heap once the content outgrows that. isInline tells the two storage modes apart by where data()
 * points. The tests pin the growth steps, NUL termination, bounds checks on operator[],
 * independence of copies, and assignment from the buffer's own bytes.
 */
#include "Fast/Common/StringBuffer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {
using Fast::StringBuffer;

const Fast::uchar* bytes(const std::string& text)
{
    return reinterpret_cast<const Fast::uchar*>(text.data());
}

// If data() lies within [&buffer, &buffer + 1), the bytes live in the object itself rather than on
// the heap.
bool isInline(const StringBuffer& buffer)
{
    const void* data = buffer.data();
    return data >= static_cast<const void*>(&buffer) && data < static_cast<const void*>(&buffer + 1);
}

TEST(StringBuffer, StartsEmptyWithInlineCapacity)
{
    StringBuffer buffer;
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.capacity(), 48u);
    EXPECT_STREQ(buffer.c_str(), "");
    EXPECT_TRUE(isInline(buffer));
}

struct GrowthCase
{
    std::vector<size_t> lengths; // successive assign lengths
    size_t capacity; // after the last one
    bool inlineStorage;
};

// Capacity doubles unless the new length exceeds double the current capacity, in which case it
// becomes exactly that length: 49 gives 96, 97 after 96 gives 192, and 200 from 48 gives 200.
// Capacity never drops, so 10 bytes after 49 stay in the 96-byte heap block.
const GrowthCase kGrowth[] = {
    { { 48 }, 48, true },
    { { 49 }, 96, false },
    { { 49, 10 }, 96, false }, // never shrinks, stays on the heap
    { { 200 }, 200, false }, // a long value larger than double the capacity
    { { 49, 97 }, 192, false },
    { { 0 }, 48, true },
};

TEST(StringBuffer, AssignGrowsGeometricallyAndKeepsContent)
{
    for (const GrowthCase& c : kGrowth) {
        StringBuffer buffer;
        std::string last;
        for (size_t length : c.lengths) {
            last.clear();
            for (size_t i = 0; i < length; ++i) {
                last.push_back(static_cast<char>('a' + i % 26));
            }
            buffer.assign(bytes(last), last.size());
        }
        EXPECT_EQ(buffer.capacity(), c.capacity);
        EXPECT_EQ(isInline(buffer), c.inlineStorage);
        ASSERT_EQ(buffer.size(), last.size());
        EXPECT_EQ(std::string(buffer.c_str(), buffer.size()), last);
        EXPECT_EQ(buffer.data()[buffer.size()], 0) << "content must stay NUL-terminated";
    }
}

TEST(StringBuffer, EmbeddedNulReadsShorterAsCString)
{
    StringBuffer buffer;
    // The explicit length keeps the embedded NUL, so size() counts all five bytes while c_str()
    // stops at the NUL.
    const std::string text("ab\0cd", 5);
    buffer.assign(bytes(text), text.size());
    EXPECT_EQ(buffer.size(), 5u);
    EXPECT_STREQ(buffer.c_str(), "ab");
    EXPECT_EQ(buffer[3], 'c');
}

TEST(StringBuffer, IndexUpToSizeReadsAndBeyondThrows)
{
    StringBuffer buffer;
    buffer.assign(bytes("xyz"), 3);
    EXPECT_EQ(buffer[0], 'x');
    // Index equal to size() reads the terminating NUL, while size() + 1 throws range_error.
    EXPECT_EQ(buffer[3], 0);
    try {
        (void)buffer[4];
        FAIL() << "no range error";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "String access out of range.");
    }
    EXPECT_EQ(std::string(buffer.c_str()), "xyz");
}

TEST(StringBuffer, CopiesAreIndependent)
{
    StringBuffer original;
    const std::string longText(100, 'q');
    original.assign(bytes(longText), longText.size());
    StringBuffer copy(original);
    original.assign(bytes("short"), 5);
    EXPECT_EQ(std::string(copy.c_str(), copy.size()), longText);
    copy = original;
    EXPECT_EQ(std::string(copy.c_str(), copy.size()), "short");
}

TEST(StringBuffer, AssignFromItsOwnContent)
{
    StringBuffer buffer;
    buffer.assign(bytes("hello world"), 11);
    // The source lies inside the buffer's own storage, so assign must copy overlapping bytes
    // correctly; here "world" is taken from offset 6.
    buffer.assign(buffer.data() + 6, 5);
    EXPECT_EQ(std::string(buffer.c_str(), buffer.size()), "world");
}
} // namespace
