/*
 * Checks how templateRef loads and decodes. A static reference to a template of the same
 * application type merges its fields into the caller, and one to another type becomes a group
 * named after the reference. Bad references fail at load with fixed texts. Recursion through
 * static or dynamic references is cut at decode time by the 32-level nesting limit. Each case
 * builds a DecodeRun and compares the text its builder recorded.
 */
#include "field_case.h"

using codectest::DecodeRun;
using codectest::hex;

namespace {

// Neither Base nor T has a typeRef, so both carry the same empty application type, and B is
// expected to appear in T's record as a plain field.
const char* const BASE_INLINE = R"(<templates>
  <template name="Base"><uInt32 name="B"><copy/></uInt32></template>
  <template name="T" id="1"><uInt32 name="A"><copy/></uInt32><templateRef name="Base"/></template>
</templates>)";

TEST(StaticTemplateRef, SameTypeInlinesFieldsWithEnclosingBits)
{
    DecodeRun run(BASE_INLINE);
    EXPECT_EQ(run.values(hex("F0 81 81 82")), "A u32 1 | B u32 2");
    // The shorter input must give the same two values, since the copy operators of A and the
    // inlined B work from the one presence map of T.
    EXPECT_EQ(run.values(hex("C0 81")), "A u32 1 | B u32 2");
}

TEST(StaticTemplateRef, OtherTypeBecomesGroupNamedAfterReference)
{
    // Base's typeRef BT differs from T's empty type, so the reference cannot be inlined and turns
    // into a group.
    DecodeRun run(R"(<templates>
      <template name="Base"><typeRef name="BT"/><uInt32 name="B"/></template>
      <template name="T" id="1"><uInt32 name="A"/><templateRef name="Base"/></template>
    </templates>)");
    // The message size 2 counts A and the group. The double space after startMessage is T's empty
    // application type. The group takes the reference's name Base, the type BT and size 1.
    EXPECT_EQ(run.decode(hex("C0 81 81 82")),
        "startMessage  2\nA u32 1\nstartGroup Base BT 1\nB u32 2\nendGroup Base\nendMessage 1\n");
}

struct LoadErrorCase
{
    const char* name;
    const char* xml;
    const char* error;
};

// Each LOAD_ERRORS row loads its xml and must throw TemplateDefinitionError with exactly the row's
// text.
class TemplateRefLoad : public ::testing::TestWithParam<LoadErrorCase>
{};

TEST_P(TemplateRefLoad, FailsWithText)
{
    try {
        codectest::loadTemplates(GetParam().xml);
        // Reached only when the row loads, which fails it.
        FAIL() << "loaded";
    } catch (const Fast::TemplateDefinitionError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().error);
    }
}

// The two-template cycle is reported under A. A copy with a value on a templateRef is refused at
// load, while a bare copy loads and fails only when decoded (see
// OperatorWithoutValueFailsWhenDecoded).
const LoadErrorCase LOAD_ERRORS[] = {
    { "UnknownName", R"(<templates><template name="T" id="1"><templateRef name="Missing"/></template></templates>)",
        "[ERR D9] Unknown template name for static templateref.Missing" },
    { "SelfReference", R"(<templates><template name="T" id="1"><templateRef name="T"/></template></templates>)",
        "Static template reference T leads back into its own template." },
    { "ReferenceCycle",
        R"(<templates><template name="A" id="1"><templateRef name="B"/></template><template name="B" id="2"><templateRef name="A"/></template></templates>)",
        "Static template reference A leads back into its own template." },
    { "OperatorValueOnReference",
        R"(<templates><template name="B"/><template name="T" id="1"><templateRef name="B"><copy value="1"/></templateRef></template></templates>)",
        "Unexpected field operation for templateref" },
};

// The lambda names each instance after its row, e.g.
// Errors/TemplateRefLoad.FailsWithText/SelfReference.
INSTANTIATE_TEST_SUITE_P(Errors, TemplateRefLoad, ::testing::ValuesIn(LOAD_ERRORS),
    [](const ::testing::TestParamInfo<LoadErrorCase>& info) { return std::string(info.param.name); });

TEST(StaticTemplateRef, OperatorWithoutValueFailsWhenDecoded)
{
    DecodeRun run(
        R"(<templates><template name="B"/><template name="T" id="1"><templateRef name="B"><copy/></templateRef></template></templates>)");
    EXPECT_EQ(
        run.values(hex("C0 81")), "error [ERR S2] Copy Field Operator not supported for this data type. Field: B");
}

TEST(StaticTemplateRef, RecursionThroughGroupStopsAtNestingLimit)
{
    // T's group refers back to T and still loads. The recursion is stopped during decoding, and
    // find is used because values recorded before the error come first in the text.
    DecodeRun run(R"(<templates><template name="T" id="1">
        <group name="G"><typeRef name="X"/><templateRef name="T"/></group></template></templates>)");
    const std::string result = run.values(hex("C0 81"));
    EXPECT_NE(result.find("error [ERR U20] Nesting of groups, sequences and template references exceeds 32 levels."),
        std::string::npos);
}

const char* const DYNAMIC = R"(<templates>
  <template name="Inner" id="2"><typeRef name="IT"/><uInt32 name="B"/></template>
  <template name="T" id="1"><uInt32 name="A"/><templateRef/></template>
</templates>)";

TEST(DynamicTemplateRef, DecodesNestedTemplateAsGroup)
{
    DecodeRun run(DYNAMIC);
    // The dynamic reference reads a nested template from the stream and reports it as a group
    // named "dynamic template reference" with the inner template's type IT.
    EXPECT_EQ(run.decode(hex("C0 81 81 C0 82 83")),
        "startMessage  2\nA u32 1\nstartGroup dynamic template reference IT 1\nB u32 3\n"
        "endGroup dynamic template reference\nendMessage 2\n");
}

TEST(DynamicTemplateRef, UnknownIdentifierFailsEvenWhenReset)
{
    DecodeRun run(DYNAMIC);
    EXPECT_EQ(run.values(hex("C0 81 81 C0 F8")), "A u32 1 | error [ERR D9] Unknown template ID:120");
}

TEST(DynamicTemplateRef, SelfNestingStopsAtNestingLimit)
{
    DecodeRun run(R"(<templates><template name="T" id="1"><typeRef name="X"/><templateRef/></template></templates>)");
    codectest::Bytes bytes;
    // Forty copies of the same two bytes nest T inside itself forty times, past the 32 levels
    // allowed, so the run must end in error U20; the record is printed on failure.
    for (int i = 0; i < 40; ++i) {
        bytes.push_back(0xC0);
        bytes.push_back(0x81);
    }
    const std::string result = run.values(bytes);
    EXPECT_NE(result.find("error [ERR U20]"), std::string::npos) << result;
}

} // namespace
