// The decoder with the real generic builder: what the program's consumers receive.
#include "Fast/Messages/GenericMessageBuilder.h"
#include "Fast/Messages/MessageConsumer.h"
#include "Fast/Messages/MessageFormatter.h"
#include "codec_test_support.h"
#include <gtest/gtest.h>
#include <sstream>

using codectest::hex;

namespace {

// Formats every message it receives in the library's text layout.
class FormattingConsumer : public Fast::Codecs::MessageConsumer
{
public:
    bool wantLog(LogLevel) override { return false; }
    bool logMessage(LogLevel, const std::string&) override { return true; }
    bool reportDecodingError(const std::string&) override { return false; }
    bool reportCommunicationError(const std::string&) override { return false; }
    // This overload returns false and records nothing. Only the overload below, which also gets
    // the template id, writes text, and it puts the id and a colon before each formatted message.
    bool consumeMessage(Fast::Messages::Message&) override { return false; }
    bool consumeMessage(Fast::template_id_t id, Fast::Messages::Message& message) override
    {
        out_ << id << ':';
        Fast::Messages::MessageFormatter(out_).formatMessage(message);
        return true;
    }
    void decodingStarted() override {}
    void decodingStopped() override {}

    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
};

TEST(DecoderMessageModel, SequenceWithoutLengthNamesItsLengthAfterItself)
{
    auto registry = codectest::loadTemplates(R"(<templates><template name="Inc" id="7">
        <typeRef name="MDIncRefresh"/>
        <uInt32 name="MsgSeqNum" id="34"/>
        <sequence name="MDEntries"><uInt32 name="MDUpdateAction" id="279"/>
          <decimal name="MDEntryPx" id="270"><exponent><copy value="-2"/></exponent><mantissa><delta/></mantissa></decimal>
        </sequence>
        <uInt32 name="LastFragment" id="893"/></template></templates>)");
    FormattingConsumer consumer;
    {
        // The builder and the decoder live in an inner block, so both are destroyed before the
        // consumer's text is read.
        Fast::Codecs::GenericMessageBuilder builder(consumer, true);
        Fast::Codecs::Decoder decoder(registry);
        // Traced: C0 is the presence map, 87 is template 7, 87 is MsgSeqNum 7 and 82 is length 2.
        // Each entry is 80 (its own map, so the exponent's copy keeps -2), then 80 for action 0,
        // then the mantissa delta. B9 adds 57 and the next 80 adds 0, so both prices are 0.57. The
        // final 81 is LastFragment 1.
        codectest::ByteSource source(hex("C0 87 87 82 80 80 B9 80 80 80 81"));
        decoder.decodeMessage(source, builder);
    }
    // The sequence has no length element, so the builder reports one named after the sequence with
    // "Length" appended and with an empty id.
    EXPECT_EQ(consumer.text(),
        "7: Type: MDIncRefresh MsgSeqNum[34]=7\n"
        " MDEntries[]=Sequence: MDEntriesLength[] = 2 {\n"
        "  [0]:  MDUpdateAction[279]=0 MDEntryPx[270]=0.57\n"
        "  [1]:  MDUpdateAction[279]=0 MDEntryPx[270]=0.57\n"
        "  }\n"
        " LastFragment[893]=1\n");
}

} // namespace
