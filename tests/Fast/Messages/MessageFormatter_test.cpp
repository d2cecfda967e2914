/*
 * Checks the exact text the message formatter writes for messages built by hand. The expected
 * output has an optional " Type: " header, fields written as Name[id]=value separated by blanks,
 * sequences and groups opened on new lines with deeper indentation at each level, and a final
 * newline. The fixture's format helper writes each message through a new formatter into a string
 * stream. The set and sequenceOf helpers build the nested field sets and sequences that tests
 * attach as group or sequence fields. Expected strings are raw literals, so every leading and
 * trailing blank in them is part of the checked output.
 */
#include "Fast/Messages/MessageFormatter.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <sstream>
#include <string>

#include "Fast/Messages/Sequence.h"

namespace {
using namespace Fast::Messages;

// Identities outlive the messages that name them, as the template registry's do.
struct Names
{
    // Each identity is made from a name, a namespace and an id. The id is printed inside the
    // brackets, and an empty id prints as [], as MDEntries[] shows below.
    FieldIdentity msgSeqNum { "MsgSeqNum", "", "34" };
    FieldIdentity sendingTime { "SendingTime", "", "52" };
    FieldIdentity entries { "MDEntries", "", "" };
    FieldIdentity noEntries { "NoMDEntries", "", "268" };
    FieldIdentity action { "MDUpdateAction", "", "279" };
    FieldIdentity price { "MDEntryPx", "", "270" };
    FieldIdentity lastFragment { "LastFragment", "", "893" };
    FieldIdentity symbol { "Symbol", "", "55" };
    FieldIdentity instrument { "Instrument", "", "" };
    // This is the only identity with a namespace. The expected output writes it as md::Legs[555],
    // while an empty namespace adds no prefix.
    FieldIdentity legs { "Legs", "md", "555" };
    FieldIdentity noLegs { "NoLegs", "", "" };
};

class MessageFormatterTest : public ::testing::Test
{
protected:
    // A new formatter and stream are used on each call, so a test sees only this message's text.
    // Reusing one formatter across messages is checked in its own test at the end.
    std::string format(const Message& message)
    {
        std::ostringstream out;
        MessageFormatter formatter(out);
        formatter.formatMessage(message);
        return out.str();
    }

    // The type and namespace set here are printed in a group's header as {ns:type}, so an empty
    // namespace gives {:OuterType}.
    static FieldSetPtr set(const std::string& type, const std::string& ns = "")
    {
        auto fields = FieldSetPtr(new FieldSet(0));
        fields->setApplicationType(type, ns);
        return fields;
    }

    // entries.size() is passed up front and then each entry is appended. Two entries therefore
    // print as "NoMDEntries[268] = 2", and an empty list prints "= 0".
    static FieldCPtr sequenceOf(const FieldIdentity& length, std::initializer_list<FieldSetPtr> entries)
    {
        auto sequence = SequencePtr(new Sequence(length, entries.size()));
        for (const auto& entry : entries) {
            sequence->addEntry(entry);
        }
        return FieldSequence::create(sequence);
    }

    Names n;
};

TEST_F(MessageFormatterTest, WorkedExample)
{
    // Fields before the sequence stay on the type line. The sequence starts a new line with one
    // leading blank. Each entry is written as "[index]: " followed by its fields, and the closing
    // brace sits on its own line. LastFragment then starts a fresh line.
    Message message(4);
    message.setApplicationType("MDIncRefresh", "");
    message.addField(n.msgSeqNum, FieldUInt32::create(7));
    message.addField(n.sendingTime, FieldUInt64::create(20240102));
    auto entry = [&](Fast::uint32 action) {
        auto e = set("Entry");
        e->addField(n.action, FieldUInt32::create(action));
        // A mantissa of 12345 with exponent -2 is printed as 123.45 in both entries.
        e->addField(n.price, FieldDecimal::create(Fast::Decimal(12345, -2)));
        return e;
    };
    message.addField(n.entries, sequenceOf(n.noEntries, { entry(0), entry(1) }));
    message.addField(n.lastFragment, FieldUInt32::create(1));
    EXPECT_EQ(format(message),
        R"( Type: MDIncRefresh MsgSeqNum[34]=7 SendingTime[52]=20240102
 MDEntries[]=Sequence: NoMDEntries[268] = 2 {
  [0]:  MDUpdateAction[279]=0 MDEntryPx[270]=123.45
  [1]:  MDUpdateAction[279]=1 MDEntryPx[270]=123.45
  }
 LastFragment[893]=1
)");
}

TEST_F(MessageFormatterTest, TypeWithNamespaceAndEmptyType)
{
    Message withNamespace(1);
    // The namespace and the type are joined with a dot, giving "ns.T".
    withNamespace.setApplicationType("T", "ns");
    withNamespace.addField(n.msgSeqNum, FieldUInt32::create(1));
    EXPECT_EQ(format(withNamespace), " Type: ns.T MsgSeqNum[34]=1\n");

    Message untyped(1);
    // An empty type drops the whole header, namespace included, so the line starts directly with
    // the first field.
    untyped.setApplicationType("", "ns");
    untyped.addField(n.msgSeqNum, FieldUInt32::create(1));
    EXPECT_EQ(format(untyped), "MsgSeqNum[34]=1\n");

    Message empty(0);
    // A message whose type was never set reports "any". The header keeps its trailing blank even
    // when there are no fields.
    EXPECT_EQ(format(empty), " Type: any \n");
    empty.setApplicationType("", "");
    EXPECT_EQ(format(empty), "\n");
}

TEST_F(MessageFormatterTest, EveryValueType)
{
    Message message(0);
    // The empty type removes the header, so the expected text starts at the first value.
    message.setApplicationType("", "");
    const FieldIdentity f("F", "", "1");
    message.addField(f, FieldInt32::create(-5));
    message.addField(f, FieldUInt32::create(4000000000u));
    message.addField(f, FieldInt64::create(-9000000000LL));
    message.addField(f, FieldUInt64::create(18446744073709551615ULL));
    // A mantissa of 1 with exponent 20 is printed in exponent form, 1e+20, not as 21 digits.
    message.addField(f, FieldDecimal::create(Fast::Decimal(1, 20)));
    message.addField(f, FieldAscii::create("a\"b\\c"));
    message.addField(f, FieldUtf8::create("\xc3\xa9t\xc3\xa9"));
    // Byte and ASCII values stop at an embedded zero byte: "ab\0cd" prints ab and "x\0y" prints x.
    // Quotes and backslashes are written without escaping.
    message.addField(f, FieldByteVector::create(std::string("ab\0cd", 5)));
    message.addField(f, FieldAscii::create(std::string("x\0y", 3)));
    // Narrow integers keep their values in the output.
    message.addField(f, FieldInt8::create(-8));
    message.addField(f, FieldUInt8::create(200));
    message.addField(f, FieldInt16::create(-300));
    message.addField(f, FieldUInt16::create(65535));
    EXPECT_EQ(format(message),
        "F[1]=-5 F[1]=4000000000 F[1]=-9000000000 F[1]=18446744073709551615 F[1]=1e+20 "
        "F[1]=a\"b\\c F[1]=\xc3\xa9t\xc3\xa9 F[1]=ab F[1]=x F[1]=-8 F[1]=200 F[1]=-300 F[1]=65535\n");
}

TEST_F(MessageFormatterTest, EmptySequenceClosesOnItsOwnLine)
{
    // An empty sequence still prints its header line. Its closing brace goes on the next line,
    // indented by two blanks, with no entry lines between.
    Message message(2);
    message.setApplicationType("T", "");
    message.addField(n.msgSeqNum, FieldUInt32::create(3));
    message.addField(n.entries, sequenceOf(n.noEntries, {}));
    EXPECT_EQ(format(message),
        R"( Type: T MsgSeqNum[34]=3
 MDEntries[]=Sequence: NoMDEntries[268] = 0 {
  }
)");
}

TEST_F(MessageFormatterTest, GroupInGroupIndentsAndFirstPlainFieldAfterGroupHasNoBlank)
{
    auto inner = set("InnerType", "ns");
    inner->addField(n.price, FieldInt32::create(2));
    auto outer = set("OuterType");
    outer->addField(n.symbol, FieldAscii::create("ABC"));
    outer->addField(n.instrument, FieldGroup::create(inner));
    Message message(2);
    message.setApplicationType("T", "");
    message.addField(n.instrument, FieldGroup::create(outer));
    message.addField(n.msgSeqNum, FieldUInt32::create(9));
    message.addField(n.lastFragment, FieldUInt32::create(1));
    // Inner fields are indented two blanks deeper than their group header. After the inner group
    // closes, the outer group writes a line holding only indentation before its own brace.
    // MsgSeqNum, the first plain field after the group, then starts at column zero with no leading
    // blank.
    EXPECT_EQ(format(message),
        R"( Type: T 
 Instrument[] Group {:OuterType}= {
   Symbol[55]=ABC
   Instrument[] Group {ns:InnerType}= {
     MDEntryPx[270]=2
    }
  
  }
MsgSeqNum[34]=9 LastFragment[893]=1
)");
}

TEST_F(MessageFormatterTest, PlainFieldAfterGroupThatIsNotFirstGetsABlank)
{
    auto group = set("G");
    group->addField(n.price, FieldInt32::create(2));
    Message message(3);
    message.setApplicationType("T", "");
    message.addField(n.msgSeqNum, FieldUInt32::create(1));
    message.addField(n.instrument, FieldGroup::create(group));
    message.addField(n.lastFragment, FieldUInt32::create(1));
    // Here a plain field comes before the group, so LastFragment after the group starts with a
    // blank. That earlier field is the only difference from the previous test.
    EXPECT_EQ(format(message),
        R"( Type: T MsgSeqNum[34]=1
 Instrument[] Group {:G}= {
   MDEntryPx[270]=2
  }
 LastFragment[893]=1
)");
}

TEST_F(MessageFormatterTest, SequenceInGroupInSequence)
{
    auto leg = set("Leg");
    leg->addField(n.symbol, FieldAscii::create("L1"));
    auto group = set("G");
    group->addField(n.legs, sequenceOf(n.noLegs, { leg }));
    auto entry = set("Entry");
    entry->addField(n.price, FieldInt32::create(5));
    entry->addField(n.instrument, FieldGroup::create(group));
    Message message(1);
    message.setApplicationType("T", "");
    message.addField(n.entries, sequenceOf(n.noEntries, { entry }));
    // Entry fields follow "[0]: " on the same line until the group, which starts a new line. The
    // sequence inside the group opens after a line of indentation only. Its length identity has an
    // empty id, so it prints as NoLegs[].
    EXPECT_EQ(format(message),
        R"( Type: T 
 MDEntries[]=Sequence: NoMDEntries[268] = 1 {
  [0]:  MDEntryPx[270]=5
   Instrument[] Group {:G}= {
    
     md::Legs[555]=Sequence: NoLegs[] = 1 {
      [0]:  Symbol[55]=L1
      }
    }
  
  }
)");
}

TEST_F(MessageFormatterTest, NamelessLengthIdentityPrintsItsAddressName)
{
    const FieldIdentity nameless;
    Message message(1);
    message.setApplicationType("", "");
    message.addField(n.entries, sequenceOf(nameless, {}));
    // The expected text is built from whatever getFullName returns for the default identity, not
    // from a literal. With an empty type, the output starts with a bare newline before the
    // sequence line.
    EXPECT_EQ(format(message), "\n MDEntries[]=Sequence: " + nameless.getFullName() + "[] = 0 {\n  }\n");
}

TEST_F(MessageFormatterTest, FormatterIsReusedAcrossMessages)
{
    std::ostringstream out;
    MessageFormatter formatter(out);
    Message first(2);
    first.setApplicationType("A", "");
    first.addField(n.entries, sequenceOf(n.noEntries, {}));
    Message second(1);
    second.setApplicationType("B", "");
    second.addField(n.msgSeqNum, FieldUInt32::create(2));
    formatter.formatMessage(first);
    formatter.formatMessage(second);
    // The first message ends after a sequence, and this checks that it leaves nothing behind. B's
    // header starts a fresh line with the usual leading blank, and the two texts simply join.
    EXPECT_EQ(out.str(), " Type: A \n MDEntries[]=Sequence: NoMDEntries[268] = 0 {\n  }\n Type: B MsgSeqNum[34]=2\n");
}
} // namespace
