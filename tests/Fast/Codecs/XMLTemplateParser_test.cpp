/*
 * Checks the XML template parser and the registry it fills. It covers exact error texts for
 * malformed or misplaced elements and how attributes such as id, reset, ignore, pmap and typeRef
 * are read. It also covers lookups by identifier and name, presence map and dictionary sizing, and
 * loading on several threads at once. Further cases cover the depth and field-count limits, which
 * must refuse deep or explosive files with an error. Most cases go through loadTemplates, which
 * parses a fresh stream with a fresh parser.
 */
#include "Fast/Codecs/FieldInstruction.h"
#include "Fast/Codecs/FieldOp.h"
#include "codec_test_support.h"
#include <atomic>
#include <boost/lexical_cast.hpp>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using codectest::DecodeRun;
using codectest::hex;
using codectest::loadTemplates;
using codectest::oneTemplate;
using Fast::Codecs::TemplateCPtr;

namespace {

struct LoadErrorCase
{
    const char* name;
    std::string xml;
    const char* error; // whole text, or its start when it ends with "..."
};

class TemplateLoadErrors : public ::testing::TestWithParam<LoadErrorCase>
{};

TEST_P(TemplateLoadErrors, FailWithExactText)
{
    const LoadErrorCase& c = GetParam();
    try {
        loadTemplates(c.xml);
        FAIL() << "loaded";
    } catch (const Fast::TemplateDefinitionError& e) {
        std::string expected = c.error;
        std::string actual = e.what();
        // A pattern such as "[ERR S1] Template file fatal error at line ..." is cut to the text
        // before the dots, and the actual message is cut to the same length, so line and column
        // numbers are not compared.
        if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
            expected.resize(expected.size() - 3);
            // min keeps a shorter actual message whole, so EXPECT_EQ reports a mismatch instead of
            // comparing a padded string.
            actual.resize(std::min(actual.size(), expected.size()));
        }
        EXPECT_EQ(actual, expected);
    }
}

// Rows ending in "..." pin only a prefix because the XML parser's positions vary. The
// entity-expansion row must end in a fatal error rather than load a template whose name holds the
// expanded text.
const LoadErrorCase LOAD_ERRORS[] = {
    { "MalformedXml", "<templates><template name=\"T\">", "[ERR S1] Template file fatal error at line 1 column ..." },
    { "EmptyDocument", " ", "[ERR S1] Template file fatal error at line ..." },
    { "UnknownTag", oneTemplate("<float name=\"X\"/>"), "[ERR S1] Unknown XML tag: float" },
    { "MissingFieldName", oneTemplate("<uInt32/>"), "[ERR S1] Missing required attribute \"name\"" },
    { "MissingTemplateName", "<templates><template id=\"1\"/></templates>",
        "[ERR S1] Missing required attribute \"name\"" },
    { "MissingConstantValue", oneTemplate("<uInt32 name=\"X\"><constant/></uInt32>"),
        "[ERR S1] Missing required attribute \"value\"" },
    { "InvalidBoolean", "<templates><template name=\"T\" reset=\"1\"/></templates>",
        "[ERR S1] Invalid boolean \"reset=\"1" },
    { "OperatorInTemplate", oneTemplate("<copy/>"), "Field operation <copy> not allowed in this context." },
    { "DictionaryOnGroup", oneTemplate("<group name=\"G\" dictionary=\"x\"/>"),
        "dictionary= attribute not allowed for this field instruction." },
    { "DictionaryOnSequence", oneTemplate("<sequence name=\"S\" dictionary=\"x\"/>"),
        "dictionary= attribute not allowed for this field instruction." },
    { "LengthNotFirst", oneTemplate("<sequence name=\"S\"><uInt32 name=\"X\"/><length name=\"N\"/></sequence>"),
        "<length> element must be first in context." },
    { "SecondLength", oneTemplate("<sequence name=\"S\"><length name=\"N\"/><length name=\"M\"/></sequence>"),
        "Only one <length> element may appear in context." },
    { "LengthInTemplate", oneTemplate("<length name=\"N\"/>"), "<length> element not allowed in this context." },
    { "LengthInGroup", oneTemplate("<group name=\"G\"><length name=\"N\"/></group>"),
        "<length> element not allowed in this context." },
    { "LengthInAsciiString", oneTemplate("<string name=\"S\"><length name=\"N\"/></string>"),
        "<length> not allowed in this context." },
    { "ExponentOutsideDecimal", oneTemplate("<uInt32 name=\"X\"><exponent/></uInt32>"),
        "Exponent applies only to Decimal Field instruction." },
    { "MantissaOutsideDecimal", oneTemplate("<mantissa/>"), "Mantissa applies only to Decimal Field instruction." },
    { "FieldInsideOperator", oneTemplate("<uInt32 name=\"X\"><copy><uInt32 name=\"Y\"/></copy></uInt32>"),
        "Field instruction not allowed in this context." },
    { "TypeRefInsideOperator", oneTemplate("<uInt32 name=\"X\"><copy><typeRef name=\"Y\"/></copy></uInt32>"),
        "<typeRef> not allowed in this context." },
    { "FieldOutsideTemplate", "<templates><uInt32 name=\"X\"/></templates>",
        "[ERR S1] <uInt32> outside of a template." },
    { "ValueOnGroup", oneTemplate("<group name=\"G\"><copy value=\"1\"/></group>"),
        "Field operation <copy> not allowed in this context." },
    { "BillionLaughs",
        "<?xml version=\"1.0\"?><!DOCTYPE templates [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
        "]><templates><template name=\"&e;\"/></templates>",
        "[ERR S1] Template file fatal error at line ..." },
};

INSTANTIATE_TEST_SUITE_P(Parser, TemplateLoadErrors, ::testing::ValuesIn(LOAD_ERRORS),
    [](const ::testing::TestParamInfo<LoadErrorCase>& info) { return std::string(info.param.name); });

TEST(TemplateParser, StreamNotGoodIsRefusedWithoutReading)
{
    std::istringstream in("");
    // get on an empty stream sets eof and fail, so the stream is not good before parse is called
    // and must be refused with the fixed text.
    in.get();
    Fast::Codecs::XMLTemplateParser parser;
    try {
        parser.parse(in);
        FAIL();
    } catch (const Fast::TemplateDefinitionError& e) {
        EXPECT_STREQ(e.what(), "[ERR S1] Can't read XML templates.");
    }
}

TEST(TemplateParser, SameStreamParsesTwice)
{
    std::istringstream in(oneTemplate("<uInt32 name=\"X\"/>"));
    Fast::Codecs::XMLTemplateParser parser;
    auto first = parser.parse(in);
    // The first parse has read the stream to its end, yet the second must still find one template
    // with id 1.
    auto second = parser.parse(in);
    EXPECT_EQ(first->size(), 1u);
    EXPECT_EQ(second->size(), 1u);
    TemplateCPtr t;
    EXPECT_TRUE(second->getTemplate(1, t));
}

TEST(TemplateParser, TemplateIdentifierConversion)
{
    // "-1" wraps to 4294967295, the largest 32-bit value, as boost::lexical_cast does for unsigned
    // targets. Trailing junk or a value past 32 bits escapes as bad_lexical_cast, not as
    // TemplateDefinitionError.
    auto registry = loadTemplates("<templates><template name=\"T\" id=\"-1\"/></templates>");
    TemplateCPtr t;
    EXPECT_TRUE(registry->getTemplate(4294967295u, t));
    EXPECT_THROW(loadTemplates("<templates><template name=\"T\" id=\"12a\"/></templates>"), boost::bad_lexical_cast);
    EXPECT_THROW(
        loadTemplates("<templates><template name=\"T\" id=\"4294967296\"/></templates>"), boost::bad_lexical_cast);
}

TEST(TemplateParser, ResetAttributeWinsOverScpReset)
{
    // In A, reset="no" overrides scp:reset="yes". In B, scp:reset="Y" alone sets reset and
    // ignore="True" sets ignore. In C, ignore="n" clears ignore. Booleans thus take forms such as
    // yes, Y, True, no and n, while "1" is refused in the error table.
    auto registry = loadTemplates(R"(<templates xmlns:scp="http://www.moex.com/scp">
        <template name="A" id="1" reset="no" scp:reset="yes"/>
        <template name="B" id="2" scp:reset="Y" ignore="True"/>
        <template name="C" id="3" ignore="n"/></templates>)");
    TemplateCPtr t;
    ASSERT_TRUE(registry->getTemplate(1, t));
    EXPECT_FALSE(t->getReset());
    ASSERT_TRUE(registry->getTemplate(2, t));
    EXPECT_TRUE(t->getReset());
    EXPECT_TRUE(t->getIgnore());
    ASSERT_TRUE(registry->getTemplate(3, t));
    EXPECT_FALSE(t->getIgnore());
}

TEST(TemplateParser, PresenceAndOverflowAttributes)
{
    DecodeRun run(oneTemplate(R"(<uInt32 name="A" presence="Mandatory"/><uInt32 name="B" presence="optional"/>
        <uInt32 name="C"/><int32 name="D" ignore_overflows="true"/><uInt32 name="E" ignore_overflows="yes"/>)"));
    EXPECT_EQ(run.values(hex("C0 81 80 80 80 80 80")), "C u32 0 | D i32 0 | E u32 0");
    // The second input must stop at D with a signed overflow error, with only C recorded before
    // it.
    EXPECT_EQ(run.values(hex("C0 81 80 80 80 08 00 00 00 80 80")),
        "C u32 0 | error [ERR D2] Signed Integer Field overflow. Field: D");
}

TEST(TemplateParser, PmapAttributeReadLikeStrtol)
{
    // " 4x" is read as 4, with the leading space skipped and x ending the number. "z" gives no
    // digits, so its bit is 0 yet still counts as set.
    auto registry = loadTemplates(
        oneTemplate(R"(<uInt32 name="A"><copy pmap=" 4x"/></uInt32><uInt32 name="B"><copy pmap="z"/></uInt32>)"));
    TemplateCPtr t;
    ASSERT_TRUE(registry->getTemplate(1, t));
    EXPECT_EQ(t->getInstructionAt(0)->getFieldOp()->getPMapBit(), 4u);
    EXPECT_TRUE(t->getInstructionAt(1)->getFieldOp()->hasPMapBit());
    EXPECT_EQ(t->getInstructionAt(1)->getFieldOp()->getPMapBit(), 0u);
}

TEST(TemplateParser, NamespacePrefixedElementsAndTemplateRoot)
{
    // The fixed FAST namespace under a prefix is accepted, so element names are matched after the
    // prefix.
    auto prefixed = loadTemplates(R"(<t:templates xmlns:t="http://www.fixprotocol.org/ns/fast/td/1.1">
        <t:template name="A" id="1"><t:uInt32 name="X"/></t:template></t:templates>)");
    TemplateCPtr t;
    EXPECT_TRUE(prefixed->getTemplate(1, t));
    EXPECT_EQ(t->getInstructionCount(), 1u);
    // A bare template as root loads into an unnamed dictionary with one entry, from X's copy.
    auto root = loadTemplates(R"(<template name="A" id="2"><uInt32 name="X"><copy/></uInt32></template>)");
    EXPECT_TRUE(root->getTemplate(2, t));
    EXPECT_EQ(root->getDictionaryName(), "");
    EXPECT_EQ(root->getDictionarySize(), 1u);
}

TEST(TemplateParser, TypeRefRetypesFieldsWithoutType)
{
    // A typeRef between A and B sets the template's type to MD, and both fields, before and after
    // it, are qualified with ns x as "x.MD".
    auto registry = loadTemplates(oneTemplate(R"(<uInt32 name="A"/><typeRef name="MD" ns="x"/><uInt32 name="B"/>)"));
    TemplateCPtr t;
    ASSERT_TRUE(registry->getTemplate(1, t));
    EXPECT_EQ(t->getApplicationType(), "MD");
    EXPECT_EQ(t->getInstructionAt(0)->getQualifiedApplicationType(), "x.MD");
    EXPECT_EQ(t->getInstructionAt(1)->getQualifiedApplicationType(), "x.MD");
}

TEST(TemplateParser, ExternalEntitiesAreNeverRead)
{
    // Writes a file into the test temp directory, which the DOCTYPE then names as external subset
    // and as a SYSTEM entity used in the template name.
    const std::string secret = ::testing::TempDir() + "/codec_secret.txt";
    {
        std::ofstream out(secret);
        out << "SECRET";
    }
    const std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE templates SYSTEM \"" + secret
        + "\" [<!ENTITY x SYSTEM \"file://" + secret + "\">]><templates><template name=\"A&x;\" id=\"1\"/></templates>";
    // Either outcome passes, a load or a definition error, as long as the file's text shows up in
    // neither the name nor the message.
    try {
        auto registry = loadTemplates(xml);
        TemplateCPtr t;
        ASSERT_TRUE(registry->getTemplate(1, t));
        EXPECT_EQ(t->getTemplateName().find("SECRET"), std::string::npos);
    } catch (const Fast::TemplateDefinitionError& e) {
        EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos);
    }
}

TEST(TemplateRegistry, LookupsByIdentifierAndName)
{
    auto registry = loadTemplates(R"(<templates>
        <template name="A" id="5" templateNs="N" ns="app"><uInt32 name="X"><copy/></uInt32></template>
        <template name="A" id="5" templateNs="N"><uInt32 name="X"/><uInt32 name="Y"/></template>
        <template name="NoId"><uInt32 name="P"><copy/></uInt32><uInt32 name="Q"><copy/></uInt32><uInt32 name="R"/></template>
        </templates>)");
    TemplateCPtr byId;
    // Both A templates claim id 5 under templateNs N. The later one, with two fields, holds the
    // id, and the name lookup under N returns that same object.
    ASSERT_TRUE(registry->getTemplate(5, byId));
    EXPECT_EQ(byId->getInstructionCount(), 2u);
    TemplateCPtr byName;
    EXPECT_TRUE(registry->findNamedTemplate("A", "N", byName));
    EXPECT_EQ(byName, byId);
    EXPECT_FALSE(registry->findNamedTemplate("A", "", byName));
    // The overload taking a mutable TemplatePtr finds the first A by its ns "app", with one field,
    // and finds nothing under N.
    Fast::Codecs::TemplatePtr first;
    EXPECT_TRUE(registry->findNamedTemplate("A", "app", first));
    EXPECT_EQ(first->getInstructionCount(), 1u);
    EXPECT_FALSE(registry->findNamedTemplate("A", "N", first));
    TemplateCPtr noId;
    // NoId has no identifier, so id 0 finds nothing, but its name still does.
    EXPECT_FALSE(registry->getTemplate(0, noId));
    EXPECT_TRUE(registry->findNamedTemplate("NoId", "", noId));
    // Only templates with an identifier size the message presence map.
    EXPECT_EQ(registry->getPresenceMapBits(), 1u);
    // The widest template with an identifier has two fields, since NoId's three are not counted.
    // The dictionary holds three entries, X, P and Q, from the displaced A and from NoId alike.
    EXPECT_EQ(registry->getMaxFieldCount(), 2u);
    EXPECT_EQ(registry->getDictionarySize(), 3u);
}

TEST(TemplateRegistry, EmptyRegistryFinalises)
{
    auto registry = loadTemplates("<templates/>");
    // With no templates the presence map still has one bit, the template id's.
    EXPECT_EQ(registry->getPresenceMapBits(), 1u);
    EXPECT_EQ(registry->getDictionarySize(), 0u);
    EXPECT_EQ(registry->getMaxFieldCount(), 0u);
}

TEST(TemplateRegistry, PresenceMapBitsFollowOperators)
{
    // B's mandatory constant, D's delta, the mandatory group H and sequence U without a length
    // operator take no bit.
    auto registry = loadTemplates(oneTemplate(R"(
        <uInt32 name="A"><copy/></uInt32><uInt32 name="B"><constant value="1"/></uInt32>
        <uInt32 name="C" presence="optional"><constant value="1"/></uInt32><uInt32 name="D"><delta/></uInt32>
        <group name="G" presence="optional"><uInt32 name="E"/></group><group name="H"><uInt32 name="F"/></group>
        <sequence name="S"><length name="N"><copy/></length></sequence><sequence name="U"><uInt32 name="V"/></sequence>
        <decimal name="P"><exponent><copy/></exponent><mantissa><delta/></mantissa></decimal>)"));
    TemplateCPtr t;
    ASSERT_TRUE(registry->getTemplate(1, t));
    // template id, A, C, G, S's length, P's exponent
    EXPECT_EQ(t->getPresenceMapBitCount(), 6u);
}

} // namespace

namespace {

TEST(TemplateParserThreads, ParsersOnSeveralThreadsAtOnce)
{
    // Only X has copy, so each load must report one dictionary entry: 4 threads times 20 loads
    // give 80 when every load succeeds.
    const std::string xml = oneTemplate(R"(<uInt32 name="X"><copy/></uInt32><string name="S"/>)");
    std::vector<std::thread> threads;
    std::atomic<int> loaded { 0 };
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                if (loadTemplates(xml)->getDictionarySize() == 1u) {
                    ++loaded;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(loaded.load(), 80);
}

} // namespace

namespace {

// A templates file whose deepest element lies `depth` elements down, one element per line:
// templates, template, then groups or sequences, so the deepest start tag is on line `depth`.
std::string nestedTemplates(const std::string& element, size_t depth)
{
    std::string xml = "<templates>\n<template name=\"T\" id=\"1\">";
    for (size_t level = 3; level <= depth; ++level) {
        xml += "\n<" + element + " name=\"L" + std::to_string(level) + "\">";
    }
    for (size_t level = 3; level <= depth; ++level) {
        xml += "</" + element + ">";
    }
    return xml + "</template></templates>";
}

// A chain of templates, each holding a static reference to the next one.
std::string templateChain(size_t length)
{
    // For length 3 this gives T0 (id 1) referring to T1, T1 (id 2) referring to T2, and T2 empty.
    std::string xml = "<templates>";
    for (size_t i = 0; i < length; ++i) {
        xml += "<template name=\"T" + std::to_string(i) + "\" id=\"" + std::to_string(i + 1) + "\">";
        if (i + 1 < length) {
            xml += "<templateRef name=\"T" + std::to_string(i + 1) + "\"/>";
        }
        xml += "</template>";
    }
    return xml + "</templates>";
}

std::string loadError(const std::string& xml)
{
    try {
        loadTemplates(xml);
    } catch (const Fast::TemplateDefinitionError& e) {
        return e.what();
    }
    return "loaded";
}

class TemplateNesting : public ::testing::TestWithParam<std::string>
{};

TEST_P(TemplateNesting, DeepestAllowedNestingLoads)
{
    const size_t limit = Fast::Codecs::XMLTemplateParser::MAX_ELEMENT_DEPTH;
    // MAX_ELEMENT_DEPTH levels, counting templates and template, is the deepest file that must
    // still load, holding one outer group or sequence.
    auto registry = loadTemplates(nestedTemplates(GetParam(), limit));
    TemplateCPtr t;
    ASSERT_TRUE(registry->getTemplate(1, t));
    EXPECT_EQ(t->getInstructionCount(), 1u);
}

TEST_P(TemplateNesting, OneLevelPastTheLimitIsRefused)
{
    const size_t limit = Fast::Codecs::XMLTemplateParser::MAX_ELEMENT_DEPTH;
    const std::string xml = nestedTemplates(GetParam(), limit + 1);
    // The error points just past the deepest start tag: line limit + 1, column tag.size() + 1, one
    // past the tag's closing '>'.
    const std::string tag = "<" + GetParam() + " name=\"L" + std::to_string(limit + 1) + "\">";
    EXPECT_EQ(loadError(xml),
        "[ERR S1] Template file error at line " + std::to_string(limit + 1) + " column "
            + std::to_string(tag.size() + 1) + ": elements nested deeper than " + std::to_string(limit) + " levels.");
}

TEST_P(TemplateNesting, HundredThousandLevelsAreRefusedWithoutCrash)
{
    // rfind at 0 checks only that the message starts with the located error text, whatever line is
    // reported.
    EXPECT_EQ(loadError(nestedTemplates(GetParam(), 100000)).rfind("[ERR S1] Template file error at line ", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Parser, TemplateNesting, ::testing::Values("group", "sequence"),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(TemplateNesting, StaticReferenceChainAtTheLimitLoads)
{
    const size_t limit = Fast::Codecs::XMLTemplateParser::MAX_ELEMENT_DEPTH;
    // A chain of exactly limit templates must load, with the first holding its single reference.
    auto registry = loadTemplates(templateChain(limit));
    TemplateCPtr first;
    ASSERT_TRUE(registry->getTemplate(1, first));
    EXPECT_EQ(first->getInstructionCount(), 1u);
}

TEST(TemplateNesting, StaticReferenceChainPastTheLimitIsRefusedWithoutCrash)
{
    const size_t limit = Fast::Codecs::XMLTemplateParser::MAX_ELEMENT_DEPTH;
    // Past the limit the message carries no position, and a chain of 100000 templates must give
    // the same text as limit + 1.
    const std::string expected = "[ERR S1] Templates nested deeper than " + std::to_string(limit)
        + " levels through groups, sequences and static template references.";
    EXPECT_EQ(loadError(templateChain(limit + 1)), expected);
    EXPECT_EQ(loadError(templateChain(100000)), expected);
}

} // namespace

namespace {

// Templates T0 .. T<levels-1>: each but the last holds `fanOut` static references to the
// next one, directly or inside a group or sequence (`wrapper`); the last holds `leafFields`
// fields. T0 alone has an identifier.
std::string fanOutTemplates(size_t levels, size_t fanOut, size_t leafFields, const std::string& wrapper = "")
{
    std::string xml = "<templates>";
    for (size_t i = 0; i < levels; ++i) {
        // For levels 2, fanOut 1000, leafFields 1000, T0 (id 1) holds 1000 references to T1, which
        // holds 1000 constant fields.
        xml += "<template name=\"T" + std::to_string(i) + "\"" + (i == 0 ? " id=\"1\">" : ">");
        const bool leaf = i + 1 == levels;
        if (!leaf && !wrapper.empty()) {
            xml += "<" + wrapper + " name=\"W\">";
        }
        for (size_t n = 0; n < (leaf ? leafFields : fanOut); ++n) {
            xml += leaf ? "<uInt32 name=\"F" + std::to_string(n) + "\"><constant value=\"7\"/></uInt32>"
                        : "<templateRef name=\"T" + std::to_string(i + 1) + "\"/>";
        }
        if (!leaf && !wrapper.empty()) {
            xml += "</" + wrapper + ">";
        }
        xml += "</template>";
    }
    return xml + "</templates>";
}

std::string tooManyFields(const std::string& name)
{
    // The text expected when the named template counts more than MAX_TEMPLATE_FIELDS fields.
    return "[ERR S1] Template " + name + " expands to more than "
        + std::to_string(Fast::Codecs::TemplateRegistry::MAX_TEMPLATE_FIELDS)
        + " fields through groups, sequences and static template references.";
}

TEST(TemplateFieldLimit, TemplateAtTheLimitLoadsAndOneFieldMoreIsRefused)
{
    ASSERT_EQ(Fast::Codecs::TemplateRegistry::MAX_TEMPLATE_FIELDS, 100000u);
    // T4 holds ten references to T3 ... to T0's ten fields: 10^5 fields.
    std::string xml = "<templates><template name=\"T0\">";
    for (int n = 0; n < 10; ++n) {
        xml += "<uInt32 name=\"F" + std::to_string(n) + "\"/>";
    }
    xml += "</template>";
    for (int level = 1; level <= 4; ++level) {
        // Only T4 gets an identifier; T0 to T3 are reached through its references alone.
        xml += "<template name=\"T" + std::to_string(level) + "\"" + (level == 4 ? " id=\"1\">" : ">");
        for (int n = 0; n < 10; ++n) {
            xml += "<templateRef name=\"T" + std::to_string(level - 1) + "\"/>";
        }
        xml += level == 4 ? "EXTRA</template>" : "</template>";
    }
    xml += "</templates>";

    // EXTRA is a placeholder in T4. Erasing it leaves exactly 100000 fields, which loads.
    // Replacing it with field G makes 100001, and T4 is refused.
    const auto at = xml.find("EXTRA");
    auto registry = loadTemplates(std::string(xml).erase(at, 5));
    TemplateCPtr top;
    ASSERT_TRUE(registry->getTemplate(1, top));
    EXPECT_EQ(top->getFieldCount(), 100000u);

    EXPECT_EQ(loadError(std::string(xml).replace(at, 5, "<uInt32 name=\"G\"/>")), tooManyFields("T4"));
}

struct FanOutCase
{
    const char* name;
    std::string xml;
    const char* refused; // the template named
};

// Lets gtest print a case by its name rather than its long xml.
void PrintTo(const FanOutCase& c, std::ostream* os)
{
    *os << c.name;
}

class TemplateFanOut : public ::testing::TestWithParam<FanOutCase>
{};

// Each is refused at the first template, counted from the innermost, past the limit; the
// count never expands a reference, so 2^254 fields are refused as fast as 2^26.
TEST_P(TemplateFanOut, IsRefusedNamingTheFirstTemplatePastTheLimit)
{
    EXPECT_EQ(loadError(GetParam().xml), tooManyFields(GetParam().refused));
}

// With two references per template, 2^(26-k) first passes 100000 at T9 (131072), while T10 has
// 65536. Inside a wrapper, 2^(27-k)-1 first passes at T10 (131071). With 255 levels, 2^(254-k)
// passes at T237. The wide case puts 1000 * 1000 fields in T0.
INSTANTIATE_TEST_SUITE_P(Files, TemplateFanOut,
    ::testing::Values(
        // 2^(26-k) fields in Tk
        FanOutCase { "TwoReferencesPerTemplate", fanOutTemplates(27, 2, 1), "T9" },
        // 2^(27-k)-1 fields in Tk: the group or sequence counts as one more
        FanOutCase { "ReferencesInsideAGroup", fanOutTemplates(27, 2, 1, "group"), "T10" },
        FanOutCase { "ReferencesInsideASequence", fanOutTemplates(27, 2, 1, "sequence"), "T10" },
        // 2^(254-k) fields in Tk: far past what a count of 64 bits holds
        FanOutCase { "ChainAtTheNestingLimit", fanOutTemplates(255, 2, 1), "T237" },
        // 1000 * 1000 fields in T0
        FanOutCase { "WideTemplate", fanOutTemplates(2, 1000, 1000), "T0" }),
    [](const ::testing::TestParamInfo<FanOutCase>& info) { return std::string(info.param.name); });

} // namespace
