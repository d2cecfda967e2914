#include "src/xml/xml_nesting.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

// How deep TinyXML itself nests the elements of a file, read the way the program reads it.
// An element TinyXML gave up inside is kept in its tree, so this is the depth it reached.
size_t TinyXmlDepth(const std::string& text)
{
    testfast::TempDir dir;
    TiXmlDocument doc;
    doc.LoadFile(dir.write("doc.xml", text).c_str());
    size_t deepest = 0;
    std::vector<std::pair<const TiXmlNode*, size_t>> open { { &doc, 0 } };
    while (!open.empty()) {
        const auto [node, depth] = open.back();
        open.pop_back();
        deepest = std::max(deepest, depth);
        for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
            if (child->ToElement() != nullptr) {
                open.emplace_back(child, depth + 1);
            }
        }
    }
    return deepest;
}

struct ScanCase
{
    const char* name;
    std::string text;
    bool exact = true; // false: the scan may only find more than TinyXML
};

void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name;
}

class NestingScan : public ::testing::TestWithParam<ScanCase>
{};

// Each case hides markup where a naive count would see it, or shows it where a naive skip
// would miss it: the scan must never find less nesting than TinyXML reaches.
TEST_P(NestingScan, FindsTheNestingTinyXmlReaches)
{
    const ScanCase& c = GetParam();
    const size_t depth = TinyXmlDepth(c.text);
    if (depth > 0) {
        EXPECT_NE(LineNestedDeeperThan(c.text, depth - 1), 0u) << "TinyXML nests " << depth;
    }
    if (c.exact) {
        EXPECT_EQ(LineNestedDeeperThan(c.text, depth), 0u) << "TinyXML nests " << depth;
    }
}

// What TinyXML made of a document: its tree as printed, and its error with where it lies.
std::string Outcome(const TiXmlDocument& doc)
{
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.Str() + "error " + std::to_string(doc.ErrorId()) + " " + doc.ErrorDesc() + " at "
        + std::to_string(doc.ErrorRow()) + ":" + std::to_string(doc.ErrorCol());
}

// The copy the scan reads is the one the reader hands TinyXML: parsed, it must give what
// TinyXML gives when it loads the file itself (line ends, byte order marks, encodings, the
// place of an error).
TEST_P(NestingScan, ParsesLikeTheFileTinyXmlLoads)
{
    const ScanCase& c = GetParam();
    testfast::TempDir dir;
    TiXmlDocument loaded;
    loaded.LoadFile(dir.write("doc.xml", c.text).c_str());
    TiXmlDocument parsed;
    parsed.Parse(TinyXmlText(c.text).c_str());
    EXPECT_EQ(Outcome(parsed), Outcome(loaded));
}

const std::string kUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// In UTF-8 TinyXML steps over a sequence as a whole: the end tag after its first byte is text.
std::string AfterLeadByte(const std::string& declaration, const char* lead)
{
    return declaration + "<a><b>" + lead + "</b><c><d/></c></b></a>";
}

INSTANTIATE_TEST_SUITE_P(Texts, NestingScan,
    ::testing::Values(ScanCase { "Nested", "<a><b><c/></b></a>" },
        ScanCase { "SelfClosingSiblings", "<a><b/><b /><b></b></a>" },
        ScanCase { "QuotedValuesHoldTagCharacters", "<a x=\"1>2\" y='/>'><b z=\"</a>\"><c/></b></a>" },
        ScanCase { "UnquotedValues", "<a x=1><b y=2/><c z=3><d/></c></a>" },
        ScanCase { "CommentsHoldTags", "<a><!-- <b><c> </a> --><b><c/></b></a>" },
        ScanCase { "CommentNeverClosed", "<a><b><!-- </b></a> <c><d><e>" },
        ScanCase { "CDataHoldsTags", "<a><![CDATA[</a><b>]]><b><c/></b></a>" },
        ScanCase { "ProcessingInstructionEndsAtItsFirstBracket", "<a><?pi x=\">\"?><b><c/></b></a>" },
        ScanCase { "DeclarationValueHoldsBrackets", "<?xml version=\"1>0\"?><a><b/></a>" },
        ScanCase { "DeclarationInsideAnElement", "<a><?xml version=\"</a>\"?><b><c/></b></a>" },
        ScanCase { "DoctypeSubsetEndsTheDocument", "<!DOCTYPE a [<!ELEMENT a ANY>]><a><b/></a>" },
        ScanCase { "DoctypeWithoutSubset", "<!DOCTYPE a><a><b><c/></b></a>" },
        ScanCase { "NumericReferenceStepsOverAnEndTag", "<a><b>&#x</b>x1;<c><d/></c></b></a>" },
        ScanCase { "DecimalReferenceStepsOverAnEndTag", "<a><b>&#</b>#1;<c><d/></c></b></a>" },
        ScanCase { "BrokenReferenceEndsTheDocument", "<a><b>&#x</b>;<c><d/></c></b></a>" },
        ScanCase { "ReferenceStepsOverAClosingQuote", "<a><b v=\"&#x\"></b>x1;\"><c><d/></c></b></a>" },
        ScanCase { "NamedReferences", "<a v=\"&quot;&apos;&lt;&gt;&amp;\"><b>&lt;/b&gt;<c/></b></a>" },
        ScanCase { "Utf8DeclaredFourByteLead", AfterLeadByte(kUtf8, "\xf0") },
        ScanCase { "Utf8DeclaredThreeByteLead", AfterLeadByte(kUtf8, "\xe0") },
        ScanCase { "Utf8DeclaredTwoByteLead", AfterLeadByte(kUtf8, "\xc2") },
        ScanCase { "Utf8DeclaredOtherBytes", AfterLeadByte(kUtf8, "\xc0\xc1\x80\xbf\xf5\xff") },
        ScanCase { "Utf8DeclaredHighestLeads", AfterLeadByte(kUtf8, "\xdf\xef\xf4") },
        ScanCase { "Utf8DeclaredInAttributeValue", kUtf8 + "<a><b v=\"\xf0\"\">\"><c><d/></c></b></a>" },
        ScanCase { "DeclarationWithoutEncodingIsUtf8", AfterLeadByte("<?xml version=\"1.0\"?>", "\xf0") },
        ScanCase {
            "LegacyEncodingReadsBytes", AfterLeadByte("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "\xf0") },
        ScanCase { "NoDeclarationReadsBytes", "<a><b>\xf0</b><c><d/></c></b></a>" },
        ScanCase { "ByteOrderMarkIsUtf8", "\xef\xbb\xbf<a><b>\xe0</b><c><d/></c></b></a>" },
        ScanCase { "EncodingSpelledWithAReference",
            AfterLeadByte("<?xml version=\"1.0\" encoding=\"&#85;TF-8\"?>", "\xf0"), false },
        ScanCase { "LineEndsAreMadeLfFirst", kUtf8 + "<a><b>\xe0\r\n</b>\r<c><d/></c></b></a>" },
        ScanCase { "LineEndsInTextAndValues", "<a>\r\n<b v=\"1\r\n2\r3\">x\r\ny\rz</b>\r<c/>\n</a>" },
        ScanCase { "ErrorAfterMixedLineEnds", "<a>\r\n\r<b>\n\r\n<c x='1'\r\n\"y\"='2'/></b></a>" },
        ScanCase { "SequenceStepsOverANulIntoBytesLeftAsTheyWere",
            "<?xml version=\"1.0\"?>\r\n<a><b>\xf0\0\r\n</b><c><d/></c></b></a>"s },
        ScanCase { "ByteOrderMarkAndDeclaration",
            "\xef\xbb\xbf" + kUtf8 + "\r\n<a>\xc3\xa9\xef\xbb\xbf<b>\xe2\x82\xac</b></a>" },
        ScanCase { "Latin1Declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a v=\"\xe9\">\xe9<b/></a>" },
        ScanCase { "NulEndsTheDocument", std::string("<a><b>\0<c><d/></c></b></a>", 25) },
        ScanCase { "SpaceAfterBracketIsNoElement", "<a>< b><c><d/></c></a>" },
        ScanCase { "EndTagsWithSpaces", "<a><b></b ><c><d/></c ></a >" },
        ScanCase { "WrongEndTagEndsTheDocument", "<a><b></a><c><d/></c>" },
        ScanCase { "SeveralRoots", "<a/><b><c><d/></c></b>" },
        ScanCase { "TextAtTheTopEndsTheDocument", "<a/>text<b><c/></b>" },
        ScanCase { "ElementNeverClosed", "<a><b><c" }),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(NestingScan, NamesTheLineOfTheFirstElementPastTheLimit)
{
    const std::string text = "<a>\n<b>\r\n<c>\r<d/></c>\n<e><f/></e></b></a>";
    EXPECT_EQ(LineNestedDeeperThan(text, 4), 0u);
    EXPECT_EQ(LineNestedDeeperThan(text, 3), 4u);
    EXPECT_EQ(LineNestedDeeperThan(text, 2), 3u);
}

TEST(NestingScan, StopsAtTheLimitOfAVeryDeepDocument)
{
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += "<a>";
    }
    EXPECT_EQ(LineNestedDeeperThan(text, 256), 1u);
}

} // namespace
