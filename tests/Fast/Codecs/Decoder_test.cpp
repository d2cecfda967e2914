/*
 * Decodes FAST byte streams against small XML templates and compares the event text that each
 * decode produces. A DecodeRun keeps one decoder across calls, so dictionary values and the last
 * template id carry from one message to the next. decode returns the builder's trace, and messages
 * gives each message's fields joined by " / ". The cases cover operators across messages, decoding
 * in pieces, template ids and id 120, the reset and ignore flags, dictionary scopes and keys, data
 * that is cut off, and which sources are told field names.
 */
#include "codec_test_support.h"
#include "support/fast_writer.h"
#include <gtest/gtest.h>

using codectest::DecodeRun;
using codectest::oneTemplate;
using testfast::FastWriter;

namespace {

// In each entry, the two copy fields take presence-map bits in the entry's own map. MsgSeqNum's
// increment takes a bit in the message map, and the delta fields take none.
const char* const INCREMENTAL = R"(<templates>
  <template name="Inc" id="7">
    <typeRef name="MDIncRefresh"/>
    <uInt32 name="MsgSeqNum" id="34"><increment/></uInt32>
    <uInt64 name="SendingTime" id="52"><delta/></uInt64>
    <sequence name="Entries">
      <length name="NoMDEntries" id="268"/>
      <uInt32 name="MDUpdateAction" id="279"><copy/></uInt32>
      <string name="Symbol" id="55"><copy/></string>
      <decimal name="MDEntryPx" id="270"><delta/></decimal>
      <int64 name="Size" presence="optional"><delta/></int64>
    </sequence>
  </template>
</templates>)";

TEST(DecoderEndToEnd, IncrementalRefreshWithSequenceAndOperators)
{
    DecodeRun run(INCREMENTAL);
    FastWriter first;
    // First message: the map bits are for the template id and MsgSeqNum. Then come id 7, MsgSeqNum
    // 5, a SendingTime delta of 1000 from a base of 0, and an entry count of 2.
    first.pmap({ 1, 1 }).u(7).u(5).i(1000).u(2);
    // Entry one sets both copy bits. The decimal is an exponent delta of -2 and a mantissa delta
    // of 12345. The optional Size delta of 10 is written with the nullable flag.
    first.pmap({ 1, 1 }).u(0).ascii("AB").i(-2).i(12345).i(10, true);
    // Entry two reuses the copied action and symbol, adds 0 to the exponent and 5 to the mantissa
    // (12350e-2), and sends Size as null, so Size is left out of that entry.
    first.pmap({ 0, 0 }).i(0).i(5).null();
    // The number after startMessage and after startSequence is the field count at that level:
    // three in the message and four in each entry.
    EXPECT_EQ(run.decode(first.data()),
        "startMessage MDIncRefresh 3\n"
        "MsgSeqNum u32 5\n"
        "SendingTime u64 1000\n"
        "startSequence Entries  4 NoMDEntries=2\n"
        "startEntry\nMDUpdateAction u32 0\nSymbol ascii 'AB'\nMDEntryPx dec 12345e-2\nSize i64 10\nendEntry\n"
        "startEntry\nMDUpdateAction u32 0\nSymbol ascii 'AB'\nMDEntryPx dec 12350e-2\nendEntry\n"
        "endSequence Entries\n"
        "endMessage 7\n");
    FastWriter second;
    // Second message: the template id bit is clear, so id 7 is reused. MsgSeqNum increments to 6,
    // and SendingTime becomes 1000 + 5.
    second.pmap({ 0, 0 }).i(5).u(1);
    // Size's delta base is still 10 from the first message, because the null in entry two left it
    // unchanged, so adding 1 gives 11. The mantissa 12350 minus 50 gives 12300.
    second.pmap({ 1, 1 }).u(2).ascii("C").i(0).i(-50).i(1, true);
    EXPECT_EQ(run.decode(second.data()),
        "startMessage MDIncRefresh 3\n"
        "MsgSeqNum u32 6\n"
        "SendingTime u64 1005\n"
        "startSequence Entries  4 NoMDEntries=1\n"
        "startEntry\nMDUpdateAction u32 2\nSymbol ascii 'C'\nMDEntryPx dec 12300e-2\nSize i64 11\nendEntry\n"
        "endSequence Entries\n"
        "endMessage 7\n");
}

} // namespace

namespace {

using codectest::hex;

const char* const COPY_TEMPLATE
    = R"(<templates><template name="T" id="1"><uInt32 name="X"><copy/></uInt32></template></templates>)";

TEST(DecoderEndToEnd, SameResultWhateverTheRunSize)
{
    FastWriter message;
    message.pmap({ 1, 1 }).u(7).u(5).i(1000).u(2);
    message.pmap({ 1, 1 }).u(0).ascii("ABCDEFGH").i(-2).i(12345).i(10, true);
    message.pmap({ 0, 0 }).i(0).i(5).null();
    DecodeRun whole(INCREMENTAL);
    const std::string expected = whole.decode(message.data());
    // For every run size passed to decode, the text must equal that of the single whole decode.
    for (size_t run : { 1, 2, 3, 5 }) {
        DecodeRun pieces(INCREMENTAL);
        EXPECT_EQ(pieces.decode(message.data(), run), expected) << "run size " << run;
    }
}

TEST(DecoderTemplateId, OmittedIdentifierReusesPrevious)
{
    DecodeRun run(COPY_TEMPLATE);
    // E0 sets the template id bit and X's copy bit, giving id 1 and X 5. 80 has no bits set, so
    // both the id and X are reused. A0 leaves out the id but sets X's bit, giving X 6.
    EXPECT_EQ(run.messages({ "E0 81 85", "80", "A0 86" }), "X u32 5 / X u32 5 / X u32 6");
}

TEST(DecoderTemplateId, AfterFullResetIdentifierIsUnknown)
{
    DecodeRun run(COPY_TEMPLATE);
    run.messages({ "E0 81 85" });
    // After reset(true) there is no previous id, and the omitted id is reported as 4294967295, the
    // largest 32-bit unsigned value.
    run.decoder().reset(true);
    EXPECT_EQ(run.messages({ "80" }), "error [ERR D9] Unknown template ID:4294967295");
}

TEST(DecoderTemplateId, UnknownIdentifierIsCodedError)
{
    DecodeRun run(COPY_TEMPLATE);
    EXPECT_EQ(run.messages({ "C0 87" }), "error [ERR D9] Unknown template ID:7");
}

TEST(DecoderTemplateId, ResetIdentifierWithoutTemplateClearsDictionary)
{
    DecodeRun run(COPY_TEMPLATE);
    // F8 is template id 120. No template is registered under 120, so decoding emits nothing.
    EXPECT_EQ(run.decode(hex("C0 F8")), "");
    // The id 120 message between the other two empties the dictionary. The later copy of X, with
    // its bit clear, then finds no value and fails.
    EXPECT_EQ(run.messages({ "E0 81 85", "C0 F8", "C0 81" }),
        "X u32 5 /  / error [ERR D5] Copy operator missing mandatory integer field/no initial value Field: X");
}

TEST(DecoderTemplateId, ResetIdentifierWithTemplateDecodesIt)
{
    DecodeRun run(R"(<templates><template name="Reset" id="120"><uInt32 name="X"/></template></templates>)");
    // Here template 120 exists and is decoded like any other: X reads 5 and the message ends with
    // id 120.
    EXPECT_EQ(run.decode(hex("C0 F8 85")), "startMessage  1\nX u32 5\nendMessage 120\n");
}

TEST(DecoderTemplateFlags, ResetTemplateStartsFromEmptyDictionary)
{
    DecodeRun run(
        R"(<templates><template name="T" id="1" reset="Y"><uInt32 name="X"><copy/></uInt32></template></templates>)");
    // With reset set, the dictionary is emptied as the template starts, so the second message's
    // copy of X has nothing to reuse.
    EXPECT_EQ(run.messages({ "E0 81 85", "C0 81" }),
        "X u32 5 / error [ERR D5] Copy operator missing mandatory integer field/no initial value Field: X");
}

TEST(DecoderTemplateFlags, IgnoredTemplateIsDecodedAndDropped)
{
    DecodeRun run(R"(<templates>
        <template name="Skip" id="2" ignore="yes"><uInt32 name="X"><copy/></uInt32></template>
        <template name="T" id="1"><uInt32 name="X"><copy/></uInt32></template></templates>)");
    // The ignored template is still decoded in full, but the builder receives ignoreMessage in
    // place of endMessage.
    EXPECT_EQ(run.decode(hex("E0 82 89")), "startMessage  1\nX u32 9\nignoreMessage\n");
    // The ignored message's copy stored 9 where template 1's X finds it, so the dropped message
    // still changed the dictionary.
    EXPECT_EQ(run.messages({ "C0 81" }), "X u32 9");
}

TEST(DecoderTemplateFlags, ProgramCanIgnoreTheResetTemplateByName)
{
    auto registry = codectest::loadTemplates(
        R"(<templates><template name="Reset" id="3"><uInt32 name="X"/></template></templates>)");
    Fast::Codecs::TemplatePtr reset;
    ASSERT_TRUE(registry->findNamedTemplate("Reset", "", reset));
    // The flag is set on the template held by the registry, and the decoder built afterwards from
    // that registry honours it.
    reset->setIgnore(true);
    Fast::Codecs::Decoder decoder(registry);
    codectest::ByteSource source(hex("C0 83 81"));
    codectest::RecordingBuilder builder;
    decoder.decodeMessage(source, builder);
    EXPECT_EQ(builder.text(), "startMessage  1\nX u32 1\nignoreMessage\n");
}

// One scenario: the instance name, the dictionary attribute shared by both templates, the typeRef
// of template B, and the expected text.
struct SharingCase
{
    const char* name;
    const char* dictionaries; // dictionary attribute of both templates
    const char* secondType;
    const char* expected;
};

class DictionarySharing : public ::testing::TestWithParam<SharingCase>
{};

// The first template stores Px=5; the second, with its bit clear, reads whatever its
// operator's entry holds.
TEST_P(DictionarySharing, BetweenTemplates)
{
    const SharingCase& c = GetParam();
    // A names type TA and B names secondType. B's Px is optional, so a missing value is left out
    // instead of raising an error.
    const std::string xml = std::string("<templates>") + "<template name=\"A\" id=\"1\" dictionary=\"" + c.dictionaries
        + "\"><typeRef name=\"TA\"/>" + "<uInt32 name=\"Px\"><copy/></uInt32></template>"
        + "<template name=\"B\" id=\"2\" dictionary=\"" + c.dictionaries + "\"><typeRef name=\"" + c.secondType + "\"/>"
        + "<uInt32 name=\"Px\" presence=\"optional\"><copy/></uInt32></template></templates>";
    DecodeRun run(xml);
    // E0 81 85 stores Px 5 through template A. C0 82 selects template B with its copy bit clear.
    EXPECT_EQ(run.messages({ "E0 81 85", "C0 82" }), c.expected);
}

const SharingCase SHARING[] = {
    { "Global", "global", "TB", "Px u32 5 / Px u32 5" },
    { "Template", "template", "TB", "Px u32 5 / Px u32 5" },
    { "TypeDiffers", "type", "TB", "Px u32 5 / " },
    { "TypeSame", "type", "TA", "Px u32 5 / Px u32 5" },
    { "Named", "mine", "TB", "Px u32 5 / Px u32 5" },
};

INSTANTIATE_TEST_SUITE_P(Dictionaries, DictionarySharing, ::testing::ValuesIn(SHARING),
    [](const ::testing::TestParamInfo<SharingCase>& info) { return std::string(info.param.name); });

TEST(DictionarySharingKeys, OwnKeyAndDictionaryOverrideInherited)
{
    DecodeRun run(R"(<templates dictionary="template">
        <template name="A" id="1"><uInt32 name="Px"><copy dictionary="global"/></uInt32>
                                  <uInt32 name="Qty"><copy key="Px"/></uInt32></template>
        <template name="B" id="2"><uInt32 name="Other" presence="optional"><copy key="Px" dictionary="global"/></uInt32></template>
        </templates>)");
    // F0 sets both copy bits: Px 5 goes into the global dictionary, and Qty 6 goes under key Px in
    // A's template dictionary. B's Other has its bit clear and reads key Px from the global
    // dictionary, so it gets 5, not 6.
    EXPECT_EQ(run.messages({ "F0 81 85 86", "C0 82" }), "Px u32 5 | Qty u32 6 / Other u32 5");
}

TEST(DecoderErrors, PresenceMapCutOff)
{
    DecodeRun run(COPY_TEMPLATE);
    // 00 has no stop bit, so the presence map never ends. C0 does end the map, but no template id
    // follows it.
    EXPECT_EQ(run.messages({ "00" }), "error [ERR U03] EOF while decoding presence map.");
    EXPECT_EQ(
        run.messages({ "C0" }), "error [ERR U03] Unexpected end of data decoding unsigned integer Field: templateID");
}

} // namespace

namespace {

// A source that asks for field names hears each one before the field is read; one that does
// not ask hears none.
class NamingSource : public codectest::ByteSource
{
public:
    NamingSource(codectest::Bytes bytes, bool ask)
        : ByteSource(std::move(bytes))
    {
        // Set before any decoding, so the decoder sees the choice from the first field on.
        askForFieldNames(ask);
    }
    void beginMessage() override { names += "|"; }
    // Each name is recorded with the source's read position at the moment it is announced.
    void beginField(const std::string& name) override { names += name + "@" + std::to_string(position()) + " "; }
    std::string names;
};

TEST(DecoderFieldNames, AnnouncedOnlyToASourceThatAsks)
{
    const auto registry = codectest::loadTemplates(INCREMENTAL);
    FastWriter message;
    message.pmap({ 1, 1 }).u(7).u(5).i(1000).u(1);
    message.pmap({ 1, 1 }).u(0).ascii("AB").i(-2).i(12345).i(10, true);
    for (bool ask : { true, false }) {
        NamingSource source(message.data(), ask);
        codectest::RecordingBuilder builder;
        Fast::Codecs::Decoder decoder(registry);
        decoder.decodeMessage(source, builder);
        // Traced: SendingTime's delta of 1000 takes two bytes (3 and 4). The sequence and its
        // length share position 5, and the entry's own map is at 6. "AB" takes bytes 8 and 9.
        // MDEntryPx is announced once, at 10, covering its exponent and its three-byte mantissa,
        // so Size starts at 14.
        EXPECT_EQ(source.names,
            ask ? "|PMAP@0 templateID@1 MsgSeqNum@2 SendingTime@3 Entries@5 NoMDEntries@5 PMAP@6 MDUpdateAction@7 "
                  "Symbol@8 MDEntryPx@10 Size@14 "
                : "|");
    }
}

} // namespace
