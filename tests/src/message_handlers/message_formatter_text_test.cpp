/*
 * Feeds one text formatter a side-channel buffer and then messages, and compares the whole written
 * stream. Buffered values become a one-line prefix to the next message. A message prints its type
 * and each field as name[id]=value, sequences list indexed entries under their length field,
 * groups nest in braces, and a namespace goes before the type name.
 */
#include "src/message_handlers/message_formatter_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/test_messages.h"

namespace {

using namespace testfast;

TEST(TextFormatter, SideChannelPrefixThenLibraryLayout)
{
    std::ostringstream out;
    messages::MsgFormatterText formatter(out);
    receivers::MsgExDataBuffer side;
    side.push_back("ts", int64_t { 1700000000123456 });
    side.push_back("ts_diff", int64_t { -5 });
    side.push_back("TemplateID", int64_t { 12 });
    // The ts value prints bare and the rest as name=value; formatting empties the buffer, so the
    // later call with it adds nothing.
    formatter.format(side);
    EXPECT_EQ(side.size(), 0u);
    const auto& noEntries = Ident("NoMDEntries", "268");
    // Dec(12345, -2) prints as 123.45 and Dec(5, 0) as 5; the empty sequence still prints its
    // opening and closing braces.
    formatter.format(*MakeMessage(
        {
            { Ident("MsgSeqNum", "34"), U32(7) },
            { Ident("MDEntries"),
                Sequence(noEntries,
                    { { { Ident("MDUpdateAction", "279"), U32(0) }, { Ident("MDEntryPx", "270"), Dec(12345, -2) } },
                        { { Ident("MDUpdateAction", "279"), U32(1) }, { Ident("MDEntryPx", "270"), Dec(5, 0) } } }) },
            { Ident("Empty"), Sequence(Ident("NoEmpty", "1"), {}) },
            { Ident("Instrument"), Group({ { Ident("Symbol", "55"), Ascii("SBER") } }) },
            { Ident("Side", "54"), Ascii("1") },
            { Ident("LastFragment", "893"), U32(1) },
        },
        "MDIncRefresh"));
    formatter.format(side); // empty: no prefix
    formatter.format(*MakeMessage({ { Ident("MsgSeqNum", "34"), U32(8) } }, "Heartbeat", "ns"));
    EXPECT_EQ(out.str(),
        "1700000000123456 ts_diff=-5 TemplateID=12  Type: MDIncRefresh MsgSeqNum[34]=7\n"
        " MDEntries[]=Sequence: NoMDEntries[268] = 2 {\n"
        "  [0]:  MDUpdateAction[279]=0 MDEntryPx[270]=123.45\n"
        "  [1]:  MDUpdateAction[279]=1 MDEntryPx[270]=5\n"
        "  }\n"
        " Empty[]=Sequence: NoEmpty[1] = 0 {\n"
        "  }\n"
        " Instrument[] Group {:}= {\n"
        "   Symbol[55]=SBER\n"
        "  }\n"
        "\n" // the sequence before the group still asks for a new line
        " Side[54]=1 LastFragment[893]=1\n"
        " Type: ns.Heartbeat MsgSeqNum[34]=8\n");
}

} // namespace
