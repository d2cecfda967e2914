/*
 * Checks how groups and sequences decode, mostly as table cases handed to codectest::expectCase.
 * Each case gives a template body, one or more hex messages and the expected text per message. The
 * cases cover when optional structures use a bit in the parent map and when a group or entry reads
 * its own map. They also cover how counts are named and bounded by the remaining data, and how
 * structures nest. Separate tests inspect loaded templates: the field counts of merged and nested
 * groups, the implicit length's name, and when a length becomes optional.
 */
#include "Fast/Codecs/FieldInstructionSequence.h"
#include "field_case.h"

using codectest::DecodeRun;

namespace {

class GroupSequence : public ::testing::TestWithParam<codectest::FieldCase>
{};

TEST_P(GroupSequence, DecodeAcrossMessages)
{
    // Runs one FieldCase: its template body, its messages in order, and the expected text.
    codectest::expectCase(GetParam());
}

// An optional group takes a bit in the parent map (E0 means present, C0 absent). A group with copy
// fields reads its own second map (C0 then 85, and 80 keeps the copy). A group without typeRef is
// merged, with no group events. For an optional sequence, a length of 80 is null and absent, and
// 82 means 1. 0F 7F 7F 7F FF is a count of 4294967295. Entries that read bytes are decoded until
// the data runs out. Entries made only of constants read nothing, so such a count is refused
// before any entry, while a small count of them is delivered.
const codectest::FieldCase CASES[] = {
    { "OptionalGroupFollowsItsBit",
        R"(<uInt32 name="A"/><group name="G" presence="optional"><typeRef name="GT"/><uInt32 name="B"/></group><uInt32 name="C"/>)",
        { "E0 81 81 82 83", "C0 81 81 83" },
        "A u32 1 | startGroup G GT 1 | B u32 2 | endGroup G | C u32 3 / A u32 1 | C u32 3" },
    { "GroupOfSameTypeMergesIntoParent", R"(<uInt32 name="A"/><group name="G"><uInt32 name="B"/></group>)",
        { "C0 81 81 82" }, "A u32 1 | B u32 2" },
    { "GroupWithBitsReadsOwnPresenceMap",
        R"(<group name="G"><typeRef name="GT"/><uInt32 name="B"><copy/></uInt32></group>)",
        { "C0 81 C0 85", "C0 81 80" },
        "startGroup G GT 1 | B u32 5 | endGroup G / startGroup G GT 1 | B u32 5 | endGroup G" },
    { "SequenceWithLength", R"(<sequence name="S"><length name="N" id="268"/><uInt32 name="X"/></sequence>)",
        { "C0 81 82 81 82" },
        "startSequence S  1 N=2 | startEntry | X u32 1 | endEntry | startEntry | X u32 2 | endEntry | endSequence S" },
    { "EmptySequenceIsDelivered", R"(<sequence name="S"><length name="N"/><uInt32 name="X"/></sequence>)",
        { "C0 81 80" }, "startSequence S  1 N=0 | endSequence S" },
    { "OptionalSequenceNullLengthIsAbsent",
        R"(<sequence name="S" presence="optional"><length name="N"/><uInt32 name="X"/></sequence><uInt32 name="Y"/>)",
        { "C0 81 80 85", "C0 81 82 87 85" },
        "Y u32 5 / startSequence S  1 N=1 | startEntry | X u32 7 | endEntry | endSequence S | Y u32 5" },
    { "ImplicitLengthIsNamedAfterSequence", R"(<sequence name="Entries"><uInt32 name="X"/></sequence>)",
        { "C0 81 81 85" },
        "startSequence Entries  1 EntriesLength=1 | startEntry | X u32 5 | endEntry | endSequence Entries" },
    { "LengthWithCopyUsesEnclosingBit",
        R"(<sequence name="S"><length name="N"><copy/></length><uInt32 name="X"/></sequence>)",
        { "E0 81 81 85", "C0 81 86" },
        "startSequence S  1 N=1 | startEntry | X u32 5 | endEntry | endSequence S / "
        "startSequence S  1 N=1 | startEntry | X u32 6 | endEntry | endSequence S" },
    { "EntriesReadTheirOwnPresenceMaps",
        R"(<sequence name="S"><length name="N"/><uInt32 name="X"><copy/></uInt32></sequence>)", { "C0 81 82 C0 85 80" },
        "startSequence S  1 N=2 | startEntry | X u32 5 | endEntry | startEntry | X u32 5 | endEntry | endSequence S" },
    { "NestedSequences",
        R"(<sequence name="O"><length name="NO"/><uInt32 name="A"/><sequence name="I"><length name="NI"/><uInt32 name="B"/></sequence></sequence>)",
        { "C0 81 81 81 82 82 83" },
        "startSequence O  2 NO=1 | startEntry | A u32 1 | startSequence I  1 NI=2 | startEntry | B u32 2 | endEntry | "
        "startEntry | B u32 3 | endEntry | endSequence I | endEntry | endSequence O" },
    { "GroupInsideSequenceEntry",
        R"(<sequence name="S"><typeRef name="E"/><length name="N"/><group name="G"><typeRef name="GT"/><uInt32 name="B"/></group></sequence>)",
        { "C0 81 81 84" },
        "startSequence S E 1 N=1 | startEntry | startGroup G GT 1 | B u32 4 | endGroup G | endEntry | endSequence S" },
    { "HugeCountStopsAtEndOfData", R"(<sequence name="S"><uInt32 name="X"/></sequence>)", { "C0 81 0F 7F 7F 7F FF 81" },
        "startSequence S  1 SLength=4294967295 | startEntry | X u32 1 | endEntry | startEntry | "
        "error [ERR U03] Unexpected end of data decoding unsigned integer Field: X" },
    { "HugeCountOfFreeEntriesIsRefused",
        R"(<sequence name="S"><uInt32 name="X"><constant value="1"/></uInt32></sequence>)", { "C0 81 0F 7F 7F 7F FF" },
        "error [ERR U21] Sequence length exceeds what the data can hold. Field: S" },
    { "SmallCountOfFreeEntriesAtEndOfData",
        R"(<sequence name="S"><uInt32 name="X"><constant value="1"/></uInt32></sequence>)", { "C0 81 82" },
        "startSequence S  1 SLength=2 | startEntry | X u32 1 | endEntry | startEntry | X u32 1 | endEntry | "
        "endSequence S" },
};

INSTANTIATE_TEST_SUITE_P(Structures, GroupSequence, ::testing::ValuesIn(CASES), codectest::caseName);

TEST(GroupFieldCount, MergedGroupCountsItsFields)
{
    DecodeRun merged(
        codectest::oneTemplate(R"(<uInt32 name="A"/><group name="G"><uInt32 name="B"/><uInt32 name="C"/></group>)"));
    // In the merged group, B and C count at message level beside A, giving 3. With a typeRef the
    // group stays nested and counts as one field beside A, giving 2. The 16 characters cover
    // "startMessage  N\n".
    EXPECT_EQ(merged.decode(codectest::hex("C0 81 81 82 83")).substr(0, 16), "startMessage  3\n");
    DecodeRun nested(codectest::oneTemplate(
        R"(<uInt32 name="A"/><group name="G"><typeRef name="GT"/><uInt32 name="B"/><uInt32 name="C"/></group>)"));
    EXPECT_EQ(nested.decode(codectest::hex("C0 81 81 82 83")).substr(0, 16), "startMessage  2\n");
}

TEST(SequenceLengthIdentity, LivesWithTheRegistryAndIsTheSameEveryRun)
{
    const std::string xml = codectest::oneTemplate(R"(<sequence name="MDEntries"><uInt32 name="X"/></sequence>)");
    auto first = codectest::loadTemplates(xml);
    auto second = codectest::loadTemplates(xml);
    Fast::Codecs::TemplateCPtr a;
    Fast::Codecs::TemplateCPtr b;
    ASSERT_TRUE(first->getTemplate(1, a));
    ASSERT_TRUE(second->getTemplate(1, b));
    auto sequenceA = boost::dynamic_pointer_cast<const Fast::Codecs::FieldInstructionSequence>(a->getInstructionAt(0));
    auto sequenceB = boost::dynamic_pointer_cast<const Fast::Codecs::FieldInstructionSequence>(b->getInstructionAt(0));
    ASSERT_TRUE(sequenceA && sequenceB);
    // The implicit length takes the sequence name with "Length" appended. Two registries loaded
    // from the same XML give the same name.
    EXPECT_EQ(sequenceA->getImplicitLength()->getIdentity().getName(), "MDEntriesLength");
    EXPECT_EQ(sequenceA->getImplicitLength()->getIdentity().getName(),
        sequenceB->getImplicitLength()->getIdentity().getName());
}

TEST(SequencePresence, OptionalSequenceMakesItsLengthOptional)
{
    auto registry = codectest::loadTemplates(codectest::oneTemplate(
        R"(<sequence name="S"><length name="N" presence="optional"/><uInt32 name="X"/></sequence>)"));
    Fast::Codecs::TemplateCPtr t;
    ASSERT_TRUE(registry->getTemplate(1, t));
    // The length element's own presence is not read, so the sequence stays mandatory.
    EXPECT_TRUE(t->getInstructionAt(0)->isMandatory());
    auto optional = codectest::loadTemplates(codectest::oneTemplate(
        R"(<sequence name="S" presence="optional"><length name="N"/><uInt32 name="X"/></sequence>)"));
    ASSERT_TRUE(optional->getTemplate(1, t));
    Fast::Codecs::FieldInstructionCPtr length;
    Fast::Codecs::SegmentBodyCPtr body;
    // In an optional sequence, the length instruction found through the segment body is itself
    // optional, so a null count marks the sequence absent.
    ASSERT_TRUE(t->getInstructionAt(0)->getSegmentBody(body));
    ASSERT_TRUE(body->getLengthInstruction(length));
    EXPECT_FALSE(length->isMandatory());
}

} // namespace
