/*
 * Checks the JSON text that MsgFormatterJSON writes for FAST messages and for side-channel
 * buffers. Output is one array: a side-channel buffer becomes its own object, joined by ", " to
 * the message formatted after it, and messages are separated by ",\n". The closing bracket comes
 * only when the formatter is destroyed. Most tests compare both the exact text and what ParseJson
 * reads back, covering value kinds, sequences and groups, escaping, block output, cached field
 * names, output failures, and integer and decimal text.
 */
#include "src/message_handlers/message_formatter_json.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/json_check.h"
#include "support/test_messages.h"

namespace {

using namespace testfast;

// One field of each value kind the formatter writes, with edge values such as negative widths and
// a quote and backslash in text.
std::unique_ptr<Fast::Messages::Message> EveryKind()
{
    return MakeMessage({
        { "MsgSeqNum", U32(7) },
        { "SendingTime", U64(20240102101112123ULL) },
        { "Offset", I32(-12) },
        { "Volume", I64(-9000000000LL) },
        { "Px", Dec(12345, -2) },
        { "Big", Dec(1, 20) },
        { "Symbol", Ascii("AB\"C\\D") },
        { "Text", Utf8("caf\xc3\xa9") },
        { "Raw", Bytes(std::string("A\x01\xff\"\\", 5)) },
        { "Tiny", Fast::Messages::FieldInt8::create(-1) },
        { "Byte", Fast::Messages::FieldUInt8::create(200) },
        { "Short", Fast::Messages::FieldInt16::create(-300) },
        { "Word", Fast::Messages::FieldUInt16::create(60000) },
    });
}

// The formatter writes to a stream that outlives it; the text is complete after it is gone.
struct JsonOutput
{
    std::ostringstream stream;
    std::unique_ptr<messages::MsgFormatterJSON> formatter = std::make_unique<messages::MsgFormatterJSON>(stream);

    // Destroying the formatter writes the closing bracket, so the text is only complete after
    // this.
    std::string Close()
    {
        formatter.reset();
        return stream.str();
    }
};

TEST(JsonFormatter, EveryValueKindWithSideChannelValues)
{
    JsonOutput out;
    receivers::MsgExDataBuffer side;
    side.push_back("ts", int64_t { 123 });
    side.push_back("ts_diff", int64_t { -5 });
    side.push_back("TemplateID", int64_t { 7 });
    out.formatter->format(side);
    // Formatting a side-channel buffer empties it.
    EXPECT_EQ(side.size(), 0u);
    out.formatter->format(*EveryKind());
    const std::string text = out.Close();
    EXPECT_EQ(text,
        R"([{"ts": 123, "ts_diff": -5, "TemplateID": 7}, {"MsgSeqNum": 7, "SendingTime": 20240102101112123, )"
        R"("Offset": -12, "Volume": -9000000000, "Px": 123.45, "Big": 1e+20, "Symbol": "AB\"C\\D", )"
        "\"Text\": \"caf\xc3\xa9\", "
        R"("Raw": "A\u0001\u00ff\"\\", "Tiny": -1, "Byte": 200, "Short": -300, "Word": 60000}])");
    EXPECT_EQ(ParseJson(text),
        R"([{"ts":123,"ts_diff":-5,"TemplateID":7},{"MsgSeqNum":7,"SendingTime":20240102101112123,"Offset":-12,)"
        R"("Volume":-9000000000,"Px":123.45,"Big":1e+20,"Symbol":"AB\"C\\D","Text":"caf\u00e9",)"
        R"("Raw":"A\u0001\u00ff\"\\","Tiny":-1,"Byte":200,"Short":-300,"Word":60000}])");
}

TEST(JsonFormatter, SequencesGroupsAndEmptySequence)
{
    JsonOutput out;
    // A sequence's length field is written with its count just before the sequence's array.
    const auto& noEntries = Ident("NoMDEntries", "268");
    const auto& noLegs = Ident("NoLegs");
    auto message = MakeMessage({
        { "MDEntries",
            Sequence(noEntries,
                { { { "MDUpdateAction", U32(0) }, { "MDEntryPx", Dec(12345, -2) } },
                    { { "MDUpdateAction", U32(1) }, { "Legs", Sequence(noLegs, { { { "LegID", U32(4) } } }) } } }) },
        { "Instrument", Group({ { "SecurityID", U64(42) }, { "Inner", Group({ { "Flag", Ascii("Y") } }) } }) },
        { "Empty", Sequence(Ident("NoEmpty"), {}) },
        { "LastFragment", U32(1) },
    });
    out.formatter->format(*message);
    const std::string text = out.Close();
    // Groups become nested objects. An empty sequence still writes its length 0 and an empty
    // array.
    EXPECT_EQ(text,
        R"([{"NoMDEntries": 2, "MDEntries": [{"MDUpdateAction": 0, "MDEntryPx": 123.45}, )"
        R"({"MDUpdateAction": 1, "NoLegs": 1, "Legs": [{"LegID": 4}]}], )"
        R"("Instrument": {"SecurityID": 42, "Inner": {"Flag": "Y"}}, "NoEmpty": 0, "Empty": [], "LastFragment": 1}])");
    // Only the first characters are compared; this checks that the text parses.
    EXPECT_EQ(ParseJson(text).substr(0, 6), "[{\"NoM");
}

TEST(JsonFormatter, LayoutOfRecordsAndLines)
{
    JsonOutput out;
    receivers::MsgExDataBuffer side;
    auto first = MakeMessage({ { "A", U32(1) } });
    auto second = MakeMessage({ { "A", U32(2) } });
    auto third = MakeMessage({ { "A", U32(3) } });
    side.push_back("TemplateID", int64_t { 1 });
    out.formatter->format(side);
    out.formatter->format(*first);
    // The buffer was emptied by the first call, so nothing is written for it.
    out.formatter->format(side); // empty: no record
    out.formatter->format(*second);
    side.push_back("TemplateID", int64_t { 3 });
    out.formatter->format(side);
    out.formatter->format(*third);
    // In this mode each message is on the stream as soon as it is formatted; only the closing
    // bracket is still missing.
    EXPECT_EQ(out.stream.str(), "[{\"TemplateID\": 1}, {\"A\": 1},\n{\"A\": 2},\n{\"TemplateID\": 3}, {\"A\": 3}")
        << "each message must reach the stream when it is formatted";
    const std::string text = out.Close();
    EXPECT_EQ(text, "[{\"TemplateID\": 1}, {\"A\": 1},\n{\"A\": 2},\n{\"TemplateID\": 3}, {\"A\": 3}]");
    EXPECT_EQ(ParseJson(text), R"([{"TemplateID":1},{"A":1},{"A":2},{"TemplateID":3},{"A":3}])");
}

// A recording's output goes to the stream in blocks of records, the same text in the end.
TEST(JsonFormatter, BlockOutputHoldsRecordsUntilABlockIsFull)
{
    std::ostringstream lineByLine;
    std::ostringstream blocks;
    {
        messages::MsgFormatterJSON each(lineByLine);
        // The second argument chooses block output, which holds records back until kBlockSize is
        // reached.
        messages::MsgFormatterJSON inBlocks(blocks, true);
        const auto message = MakeMessage({ { "Symbol", Ascii(std::string(500, 'x')) } });
        each.format(*message);
        inBlocks.format(*message);
        EXPECT_EQ(blocks.str(), "");
        // Keeps formatting until the first block is written; each 500-character record brings it
        // nearer to the block size.
        while (blocks.str().empty()) {
            each.format(*message);
            inBlocks.format(*message);
        }
        EXPECT_GE(blocks.str().size(), messages::MsgFormatterJSON::kBlockSize);
    }
    // After both formatters are gone, block output equals line-by-line output, closing bracket
    // included.
    EXPECT_EQ(blocks.str(), lineByLine.str());
    EXPECT_EQ(blocks.str().back(), ']');
}

TEST(JsonFormatter, NoMessageLeavesOutputEmpty)
{
    JsonOutput out;
    receivers::MsgExDataBuffer empty;
    out.formatter->format(empty);
    // Without any record, not even the brackets are written.
    EXPECT_EQ(out.Close(), "");
}

TEST(JsonFormatter, MessageStartingWithGroupAndMessageWithoutFields)
{
    JsonOutput out;
    out.formatter->format(*MakeMessage({ { "G", Group({ { "X", U32(1) } }) }, { "Y", U32(2) } }));
    out.formatter->format(*MakeMessage({}));
    const std::string text = out.Close();
    // A message with no fields is written as {}.
    EXPECT_EQ(text, "[{\"G\": {\"X\": 1}, \"Y\": 2},\n{}]");
    EXPECT_EQ(ParseJson(text), R"([{"G":{"X":1},"Y":2},{}])");
}

// One value written alone as field "v", with its exact text and the form ParseJson gives back.
struct EscapeCase
{
    const char* name;
    Fast::Messages::FieldCPtr value;
    const char* written; // the value as written
    const char* parsed; // the value as python reads it back (ASCII escapes)
};

class JsonEscaping : public testing::TestWithParam<EscapeCase>
{};

TEST_P(JsonEscaping, ValueIsValidJsonAndReadsBack)
{
    const EscapeCase& c = GetParam();
    JsonOutput out;
    out.formatter->format(*MakeMessage({ { "v", c.value } }));
    const std::string text = out.Close();
    EXPECT_EQ(text, std::string("[{\"v\": ") + c.written + "}]");
    EXPECT_EQ(ParseJson(text), std::string("[{\"v\":") + c.parsed + "}]");
}

INSTANTIATE_TEST_SUITE_P(Values, JsonEscaping,
    testing::Values(EscapeCase { "QuoteAndBackslash", Ascii("a\"b\\c"), R"("a\"b\\c")", R"("a\"b\\c")" },
        EscapeCase { "ControlCharacters", Ascii("l1\nl2\r\t\b\f\x01\x1f"), R"("l1\nl2\r\t\b\f\u0001\u001f")",
            R"("l1\nl2\r\t\b\f\u0001\u001f")" },
        EscapeCase { "TextEndsAtNul", Ascii(std::string("ab\0cd", 5)), R"("ab")", R"("ab")" },
        EscapeCase { "ValidUtf8Kept", Utf8("\xe2\x82\xac\xf0\x9f\x98\x80"), "\"\xe2\x82\xac\xf0\x9f\x98\x80\"",
            R"("\u20ac\ud83d\ude00")" },
        EscapeCase { "InvalidUtf8Escaped", Utf8("a\xff\xc3(\xed\xa0\x80"), R"("a\u00ff\u00c3(\u00ed\u00a0\u0080")",
            R"("a\u00ff\u00c3(\u00ed\u00a0\u0080")" },
        EscapeCase { "TruncatedUtf8AtEnd", Ascii("x\xe2\x82"), R"("x\u00e2\u0082")", R"("x\u00e2\u0082")" },
        EscapeCase { "BytesKeepEveryByte", Bytes(std::string("\0A \x7f\x80~", 6)), R"("\u0000A \u007f\u0080~")",
            R"("\u0000A \u007f\u0080~")" },
        EscapeCase { "EmptyBytes", Bytes(""), R"("")", R"("")" },
        EscapeCase { "QuoteAfterFirstWord", Ascii("abcdefgh\"ijklmnopq"), R"("abcdefgh\"ijklmnopq")",
            R"("abcdefgh\"ijklmnopq")" },
        EscapeCase {
            "ControlInShortTail", Ascii("abcdefghij\x1fk"), R"("abcdefghij\u001fk")", R"("abcdefghij\u001fk")" },
        EscapeCase { "Utf8AcrossWordEdge", Utf8("abcdefg\xc3\xa9hijklmn\x7f"), "\"abcdefg\xc3\xa9hijklmn\x7f\"",
            R"("abcdefg\u00e9hijklmn\u007f")" },
        EscapeCase { "NegativeDecimal", Dec(-25, -2), "-0.25", "-0.25" },
        EscapeCase { "ZeroDecimal", Dec(0, -3), "0", "0" },
        EscapeCase { "TinyDecimal", Dec(1, -64), "1e-64", "1e-64" }),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST(JsonFormatter, NamesAndSideChannelTextsAreEscaped)
{
    JsonOutput out;
    receivers::MsgExDataBuffer side;
    // Both the name and the text of a side-channel value are escaped.
    side.push_back("ip\"src", std::string("10.0.0.1\\\n"));
    out.formatter->format(side);
    out.formatter->format(*MakeMessage({ { Ident("na\"me", "", "n\\s"), U32(1) } }));
    const std::string text = out.Close();
    // A namespace is written before the name with "::" between them, and both are escaped.
    EXPECT_EQ(text, R"([{"ip\"src": "10.0.0.1\\\n"}, {"n\\s::na\"me": 1}])");
    EXPECT_EQ(ParseJson(text), R"([{"ip\"src":"10.0.0.1\\\n"},{"n\\s::na\"me":1}])");
}

TEST(JsonFormatter, RecordLongerThanItsBufferIsWrittenWhole)
{
    // 100000 characters make one record far longer than the formatter's buffer.
    const std::string longText(100000, 'x');
    JsonOutput out;
    out.formatter->format(*MakeMessage({ { "a", Ascii(longText) }, { "b", U32(1) } }));
    EXPECT_EQ(out.Close(), "[{\"a\": \"" + longText + "\", \"b\": 1}]");
}

// Field names are kept by their address; an identity built where another one was must still
// be written with its own name.
TEST(JsonFormatter, NewIdentityAtReusedAddressKeepsItsOwnName)
{
    std::optional<Fast::Messages::FieldIdentity> identity;
    JsonOutput out;
    identity.emplace("Alpha", "", "");
    out.formatter->format(*MakeMessage({ { *identity, U32(1) } }));
    // The new name holds a quote, so a stale cached name would show as "Alpha" and not as the
    // escaped new name.
    identity.emplace("Be\"ta", "", "");
    out.formatter->format(*MakeMessage({ { *identity, U32(2) } }));
    EXPECT_EQ(out.Close(), "[{\"Alpha\": 1},\n{\"Be\\\"ta\": 2}]");
}

// More identities in use than the formatter keeps names for: some share a place, and each is
// still written with its own name, message after message.
TEST(JsonFormatter, MoreIdentitiesThanKeptNamesKeepTheirNames)
{
    Fields fields;
    std::string members;
    for (int i = 0; i < 600; ++i) {
        const std::string number = std::to_string(i);
        fields.emplace_back(std::string("F").append(number), U32(static_cast<Fast::uint32>(i)));
        members.append(i == 0 ? "\"F" : ", \"F").append(number).append("\": ").append(number);
    }
    const auto message = MakeMessage(fields);
    JsonOutput out;
    out.formatter->format(*message);
    // The second pass reads names that are already cached, so names that share a place must still
    // each come out with their own name.
    out.formatter->format(*message);
    EXPECT_EQ(out.Close(), "[{" + members + "},\n{" + members + "}]");
}

TEST(JsonFormatter, UnwritableOutputIsReportedOnce)
{
    std::ostringstream logStream;
    Log::LockLogger logger(logStream, true);
    std::ostringstream stream;
    // A bad stream before the first write stands for a file that could not be opened.
    stream.setstate(std::ios::badbit); // as a file that could not be opened
    {
        messages::MsgFormatterJSON formatter(stream);
        formatter.WatchOutput("/no/such/dir/feed.txt", logger);
        formatter.format(*MakeMessage({ { "A", U32(1) } }));
        formatter.format(*MakeMessage({ { "A", U32(2) } }));
    }
    // WatchOutput names the file for the message. Two messages give one line.
    EXPECT_EQ(logStream.str(), "Can't open file: /no/such/dir/feed.txt\n");
}

TEST(JsonFormatter, WriteFailureIsReportedOnce)
{
    std::ostringstream logStream;
    Log::LockLogger logger(logStream, true);
    std::ostringstream stream;
    {
        messages::MsgFormatterJSON formatter(stream);
        formatter.WatchOutput("feed.txt", logger);
        // The first message succeeds, so only the failure after it is reported, once.
        formatter.format(*MakeMessage({ { "A", U32(1) } }));
        stream.setstate(std::ios::failbit); // the disk filled up
        formatter.format(*MakeMessage({ { "A", U32(2) } }));
        formatter.format(*MakeMessage({ { "A", U32(3) } }));
    }
    EXPECT_EQ(logStream.str(), "Can't write file: feed.txt\n");
}

// The base formatter writes nothing for any of its three inputs, yet it still empties the
// side-channel buffer.
TEST(BaseFormatter, WritesNothingAndDropsSideChannelValues)
{
    std::ostringstream stream;
    messages::MsgFormatter formatter(stream);
    receivers::MsgExDataBuffer side;
    side.push_back("ts", int64_t { 1 });
    formatter.format(side);
    formatter.format(*MakeMessage({ { "A", U32(1) } }));
    fix_message_t fix { { 35, "A" } };
    formatter.format(fix);
    EXPECT_EQ(side.size(), 0u);
    EXPECT_EQ(stream.str(), "");
}

} // namespace

namespace {

// Integers of every digit count, at both ends of each count, read as the standard library
// writes them.
TEST(JsonFormatter, IntegersOfEveryDigitCount)
{
    // Each digit count from 1 to 20 is covered at its smallest and largest value. The loop stops
    // after 10^18, whose times-10-minus-1 value still fits in uint64_t.
    std::vector<uint64_t> magnitudes = { 0, UINT64_MAX };
    for (uint64_t power = 1; power <= 1000000000000000000ULL; power *= 10) {
        magnitudes.push_back(power);
        magnitudes.push_back(power * 10 - 1);
    }
    for (uint64_t u : magnitudes) {
        // s is clamped to INT64_MAX, so -s never overflows. w takes u cut to 32 bits, so the
        // 32-bit writer sees every digit count up to its own.
        const auto s = static_cast<int64_t>(u > INT64_MAX ? INT64_MAX : u);
        std::ostringstream stream;
        {
            messages::MsgFormatterJSON formatter(stream);
            formatter.format(*MakeMessage({ { "u", U64(u) }, { "s", I64(s) }, { "n", I64(-s) }, { "m", I64(INT64_MIN) },
                { "w", U32(static_cast<Fast::uint32>(u)) } }));
        }
        EXPECT_EQ(stream.str(),
            "[{\"u\": " + std::to_string(u) + ", \"s\": " + std::to_string(s) + ", \"n\": " + std::to_string(-s)
                + ", \"m\": " + std::to_string(INT64_MIN) + ", \"w\": " + std::to_string(static_cast<Fast::uint32>(u))
                + "}]");
    }
}

// Short texts are checked a word at a time: a byte to escape at the last place of a text of
// any short size is still escaped, and one of many members of a set too.
TEST(JsonFormatter, SpecialLastByteOfEveryShortSize)
{
    // Sizes 1 to 17 put the special byte at each place of a first word, a second word and a short
    // tail.
    for (size_t size = 1; size <= 17; ++size) {
        for (const auto& [special, escaped] :
            { std::pair<char, std::string> { '"', "\\\"" }, { '\\', "\\\\" }, { '\x1f', "\\u001f" } }) {
            // Example for size 3 with a quote: "aa" followed by a quote, written as aa\".
            const std::string text = std::string(size - 1, 'a') + special;
            std::ostringstream stream;
            {
                messages::MsgFormatterJSON formatter(stream);
                // An unescaped text of the same size comes first and must come out unchanged next
                // to the escaped one.
                formatter.format(*MakeMessage({ { "p", Ascii(std::string(size, 'b')) }, { "t", Ascii(text) } }));
            }
            EXPECT_EQ(stream.str(),
                "[{\"p\": \"" + std::string(size, 'b') + "\", \"t\": \"" + std::string(size - 1, 'a') + escaped
                    + "\"}]")
                << "size " << size;
        }
    }
}

// The JSON text of decimals must be the library's "%.14g" text, whatever shortcut it takes.
TEST(JsonFormatter, DecimalTextMatchesLibraryText)
{
    // Fixed edge values: 14 and 15 digits around the "%.14g" limit, INT64_MIN and INT64_MAX
    // mantissas, and exponents up to the int8 extremes -128 and 127.
    std::vector<std::pair<int64_t, int>> values = { { 1, 0 }, { -1, 0 }, { 123456789012345678LL, 0 }, { 1, -4 },
        { 1, -5 }, { 12345678901234LL, -14 }, { 99999999999999LL, 0 }, { 999999999999999LL, 0 },
        { 10000000000000LL, 0 }, { 100000000000000LL, 0 }, { 5, 13 }, { 5, 14 }, { INT64_MIN, 0 }, { INT64_MAX, -18 },
        { 7, -63 }, { 7, 63 }, { 7, -64 }, { -120, -3 }, { 1000, -7 }, { 123, -128 }, { 123, 127 } };
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    // 20000 more values come from a fixed recurrence, so every run checks the same values.
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 4 bits give a digit count of 1 to 16. The mantissa is cut to that many digits by
        // dividing by 10 once for each digit below 16.
        const int digits = static_cast<int>(state >> 60) + 1; // 1 to 16 digits
        int64_t mantissa = static_cast<int64_t>((state >> 8) % 10000000000000000ULL);
        for (int d = digits; d < 16; ++d) {
            mantissa /= 10;
        }
        if (state & 1) {
            mantissa = -mantissa;
        }
        // The exponent is (state >> 20) % 41 minus 20, so it falls between -20 and 20.
        values.emplace_back(mantissa, static_cast<int>((state >> 20) % 41) - 20);
    }
    std::ostringstream stream;
    std::vector<std::string> expected;
    {
        messages::MsgFormatterJSON formatter(stream);
        std::string text;
        for (auto [mantissa, exponent] : values) {
            // The expected text comes from Fast::Decimal itself, made the same way for each value.
            Fast::Decimal(mantissa, static_cast<Fast::int8>(exponent), false).toString(text);
            expected.push_back(text);
            formatter.format(*MakeMessage({ { "d", Dec(mantissa, static_cast<Fast::int8>(exponent)) } }));
        }
    }
    std::istringstream lines(stream.str());
    size_t k = 0;
    for (std::string line; std::getline(lines, line); ++k) {
        ASSERT_LT(k, expected.size());
        // Each message is on its own line, and the value ends at the next '}', so the closing
        // bracket of the last line is left out.
        const size_t start = line.find("{\"d\": ") + 6;
        const std::string written = line.substr(start, line.find('}', start) - start);
        ASSERT_EQ(written, expected[k]) << values[k].first << "e" << values[k].second;
    }
    // The count of lines must equal the count of values, so no message is lost or split.
    EXPECT_EQ(k, expected.size());
}

} // namespace
