/*
 * Unit tests of the codec Context's dictionary, its reset through a Decoder, its error-message
 * format, and how DictionaryIndexer shares keys. The fixture's template gives the Context entries
 * 0 to 2, so index 3 is the first illegal one. Reads report undefined, null and set entries by
 * status.
 */
#include "Fast/Codecs/Context.h"
#include "Fast/Codecs/DictionaryIndexer.h"
#include "Fast/Messages/FieldIdentity.h"
#include "codec_test_support.h"
#include <gtest/gtest.h>

using namespace Fast;
using Fast::Codecs::Context;

namespace {

// A registry whose templates need three dictionary entries.
class ContextTest : public ::testing::Test
{
protected:
    ContextTest()
        : registry_(codectest::loadTemplates(codectest::oneTemplate(
            R"(<uInt32 name="A"><copy/></uInt32><uInt32 name="B"><copy/></uInt32><string name="C"><copy/></string>)")))
        , context_(registry_)
    {}

    Codecs::TemplateRegistryPtr registry_;
    Context context_;
};

TEST_F(ContextTest, FreshEntriesAreUndefined)
{
    int64 value = 9;
    for (size_t i = 0; i < 3; ++i) {
        // An undefined entry only reports its status: value keeps 9 across all three reads.
        EXPECT_EQ(context_.getDictionaryValue(i, value), Context::STATUS_UNDEFINED);
    }
    EXPECT_EQ(value, 9);
}

TEST_F(ContextTest, SignedValueReadsBackOnlyAsSigned)
{
    context_.setDictionaryValue<int32>(0, -5);
    int64 wide = 0;
    EXPECT_EQ(context_.getDictionaryValue(0, wide), Context::STATUS_OK);
    EXPECT_EQ(wide, -5);
    uint32 other = 77;
    // An unsigned read of a signed entry reports OK yet leaves 77 untouched, so a caller cannot
    // rely on the status alone.
    EXPECT_EQ(context_.getDictionaryValue(0, other), Context::STATUS_OK);
    EXPECT_EQ(other, 77u);
}

TEST_F(ContextTest, NullReadsNullForEveryType)
{
    context_.setDictionaryValueNull(1);
    uint8_t u = 0;
    std::string s;
    EXPECT_EQ(context_.getDictionaryValue(1, u), Context::STATUS_NULL);
    EXPECT_EQ(context_.getDictionaryValue(1, s), Context::STATUS_NULL);
}

TEST_F(ContextTest, LongStringsKeepEveryByte)
{
    std::string text(100, 'x');
    // A NUL in the middle checks that the stored length, not a C-string end, decides what reads
    // back.
    text[50] = '\0';
    context_.setDictionaryValue(2, text);
    std::string back;
    EXPECT_EQ(context_.getDictionaryValue(2, back), Context::STATUS_OK);
    EXPECT_EQ(back, text);
}

TEST_F(ContextTest, ResetKeepsOrClearsTemplateId)
{
    codectest::ByteSource source(codectest::hex("F8 81 81 81 C1"));
    Codecs::Decoder decoder(registry_);
    codectest::RecordingBuilder builder;
    decoder.decodeMessage(source, builder);
    EXPECT_EQ(decoder.getTemplateId(), 1u);
    // reset(false) clears dictionary entries but keeps the current template id. reset(true) also
    // sets the id to all ones.
    decoder.reset(false);
    EXPECT_EQ(decoder.getTemplateId(), 1u);
    uint32 value = 0;
    EXPECT_EQ(decoder.getDictionaryValue(0, value), Context::STATUS_UNDEFINED);
    decoder.reset(true);
    EXPECT_EQ(decoder.getTemplateId(), 0xFFFFFFFFu);
}

TEST_F(ContextTest, IndexAtDictionarySizeIsIllegal)
{
    uint32 value = 0;
    EXPECT_THROW(
        {
            try {
                context_.getDictionaryValue(3, value);
            } catch (const TemplateDefinitionError& e) {
                EXPECT_STREQ(e.what(), "Illegal dictionary index.");
                // The exception is rethrown so EXPECT_THROW still sees its type after the message
                // has been checked.
                throw;
            }
        },
        TemplateDefinitionError);
    EXPECT_THROW(context_.setDictionaryValueNull(3), TemplateDefinitionError);
}

TEST_F(ContextTest, ReportsComposeCodeMessageAndField)
{
    Messages::FieldIdentity price("Price", "", "270");
    try {
        context_.reportError("[ERR D6]", "No value available for mandatory copy field.", price);
        FAIL();
    } catch (const EncodingError& e) {
        // The message is the code, a space, the text, then " Field: " and the field's name. The id
        // "270" does not appear.
        EXPECT_STREQ(e.what(), "[ERR D6] No value available for mandatory copy field. Field: Price");
    }
    try {
        context_.reportFatal("[ERR D9]", "Unknown template ID:7");
        FAIL();
    } catch (const EncodingError& e) {
        EXPECT_STREQ(e.what(), "[ERR D9] Unknown template ID:7");
    }
    try {
        context_.reportError("[ERR D2]", "x", std::string("md::Px"));
        FAIL();
    } catch (const EncodingError& e) {
        EXPECT_STREQ(e.what(), "[ERR D2] x Field: md::Px");
    }
}

TEST(DictionaryIndexer, KeysShareWithinADictionaryOnly)
{
    Codecs::DictionaryIndexer indexer;
    // Per these checks, "" and "global" share one key, and so do "template" and a custom
    // dictionary across the second argument. Only "type" separates by it. A namespace or a fifth
    // argument gives a new key.
    EXPECT_EQ(indexer.getIndex("", "A", "", "Price", ""), 0u);
    EXPECT_EQ(indexer.getIndex("global", "B", "", "Price", ""), 0u);
    EXPECT_EQ(indexer.getIndex("template", "A", "", "Price", ""), 1u);
    EXPECT_EQ(indexer.getIndex("template", "B", "", "Price", ""), 1u);
    EXPECT_EQ(indexer.getIndex("type", "A", "", "Price", ""), 2u);
    EXPECT_EQ(indexer.getIndex("type", "B", "", "Price", ""), 3u);
    EXPECT_EQ(indexer.getIndex("type", "A", "ns", "Price", ""), 4u);
    EXPECT_EQ(indexer.getIndex("mine", "A", "", "Price", ""), 5u);
    EXPECT_EQ(indexer.getIndex("mine", "B", "", "Price", ""), 5u);
    EXPECT_EQ(indexer.getIndex("", "A", "", "Price", "md"), 6u);
    EXPECT_EQ(indexer.size(), 7u);
}

} // namespace
