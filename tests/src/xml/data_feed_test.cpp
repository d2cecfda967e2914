/*
 * Tests ParseConfig, which reads an XML configuration file into DataFeeds: each group element
 * becomes a DataFeed named from its feedType, marketID and marketDepth attributes, and its
 * connection children become Connection entries kept or dropped by a feed filter. The table cases
 * write a file into a TempDir, capture standard error around the call and compare a
 * one-line-per-group description of the result, the return value and the error text. Separate
 * tests cover a missing file, opening the file only once, the nesting limit, appending to a list
 * that is not empty, and the Connection and DataFeed helpers.
 */
#include "src/xml/data_feed.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <sstream>

namespace {

using namespace std::string_literals;

// One line per group: name, then each connection as type|feed|protocol|src|ip|port.
std::string Describe(const DataFeeds& feeds)
{
    std::string out;
    for (const auto& f : feeds) {
        out += f.name_ + ":";
        for (const auto& c : f.connections_) {
            // Port is printed as a number, so a missing or unread port shows as 0; an empty source
            // address shows the default the parser fills in.
            out += " [" + c.type_ + "|" + c.feed_ + "|" + c.protocol_ + "|" + c.src_address_ + "|" + c.address_ + "|"
                + std::to_string(c.port_) + "]";
        }
        out += "\n";
    }
    return out;
}

// Builds one connection element with children in the order type, feed, protocol, optional extra
// markup, ip, port; the cases pass src-ip and stray children through extra.
std::string Conn(const std::string& type, const std::string& feed, const std::string& ip, const std::string& port,
    const std::string& protocol = "UDP/IP", const std::string& extra = "")
{
    return "<connection><type>" + type + "</type><feed>" + feed + "</feed><protocol>" + protocol + "</protocol>" + extra
        + "<ip>" + ip + "</ip><port>" + port + "</port></connection>";
}

struct ConfigCase
{
    const char* name;
    std::string xml;
    // Feed filter handed to ParseConfig; an empty filter keeps every connection.
    std::string feed;
    // Expected return value of ParseConfig.
    bool ok;
    std::string groups; // Describe() of the result
    std::string errorHas; // text expected on standard error ("" for none)
};

void PrintTo(const ConfigCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseConfigTable : public ::testing::TestWithParam<ConfigCase>
{};

TEST_P(ParseConfigTable, ReadsGroupsAndConnections)
{
    const ConfigCase& c = GetParam();
    testfast::TempDir dir;
    const std::string path = dir.write("configuration.xml", c.xml);
    std::ostringstream info;
    Log::LockLogger logger(info, false);
    DataFeeds feeds;
    ::testing::internal::CaptureStderr();
    const bool ok = ParseConfig(path, c.feed, feeds, logger);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.ok);
    // Every failing case expects an empty description, so a group read before the bad value is not
    // kept either.
    EXPECT_EQ(Describe(feeds), c.groups);
    if (c.errorHas.empty()) {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_NE(err.find(c.errorHas), std::string::npos) << err;
    }
    // None of the cases write to the logger's stream, on success or on failure; everything
    // ParseConfig reports goes to standard error.
    EXPECT_EQ(info.str(), "");
}

// Prefixed to the cut-off cases so each file opens with a declaration and breaks off only at its
// final byte.
const std::string kDeclaration = "<?xml version=\"1.0\"?>";

// Two incremental connections on feeds A and B plus a TCP/IP replay on feed B, in group FUT_12_5:
// the name joins feedType, marketID and marketDepth with underscores.
const std::string kTwoFeeds = "<configuration><MarketDataGroup feedType=\"FUT\" marketID=\"12\" marketDepth=\"5\">"
                              "<connections>"
    + Conn("Incremental", "A", "239.195.1.1", "16001") + Conn("Incremental", "B", "239.195.1.2", "16002")
    + Conn("Historical Replay", "B", "10.0.0.1", "20000", "TCP/IP")
    + "</connections></MarketDataGroup></configuration>";

// Group names join only the attributes present, so marketID alone gives _7; the ip and port are
// trimmed; an empty src-ip keeps the default; the port is read from its leading digits, so 16001x
// gives 16001; a comment between connections adds an empty connection; a nested or missing child
// reads as empty; a port above 65535, empty or negative fails the whole file, and a port past any
// integer is still refused; a plain UDP connection's port is left 0 unread; the filter drops
// non-matching incremental feeds, matches case-sensitively and keeps the replay connection
// whatever its feed.
INSTANTIATE_TEST_SUITE_P(Files, ParseConfigTable,
    ::testing::Values(ConfigCase { "AllFeedsKept", kTwoFeeds, "", true,
                          "FUT_12_5: [Incremental|A|UDP/IP|0.0.0.0|239.195.1.1|16001] "
                          "[Incremental|B|UDP/IP|0.0.0.0|239.195.1.2|16002]"
                          " [Historical Replay|B|TCP/IP|0.0.0.0|10.0.0.1|20000]\n",
                          "" },
        ConfigCase { "FeedFilterKeepsReplayOfOtherFeed", kTwoFeeds, "A", true,
            "FUT_12_5: [Incremental|A|UDP/IP|0.0.0.0|239.195.1.1|16001] [Historical "
            "Replay|B|TCP/IP|0.0.0.0|10.0.0.1|20000]\n",
            "" },
        ConfigCase { "FeedFilterIsExact", kTwoFeeds, "a", true,
            "FUT_12_5: [Historical Replay|B|TCP/IP|0.0.0.0|10.0.0.1|20000]\n", "" },
        ConfigCase { "GroupNameSkipsMissingAttributes",
            "<configuration><MarketDataGroup feedType=\"FUT\"/><MarketDataGroup feedType=\"OPT\" marketDepth=\"10\"/>"
            "<MarketDataGroup marketID=\"7\"/></configuration>",
            "", true, "FUT:\nOPT_10:\n_7:\n", "" },
        ConfigCase { "GroupsAreEveryFollowingSiblingElement",
            "<configuration><Other/><MarketDataGroup feedType=\"A\"/><!-- c --><Whatever "
            "feedType=\"B\"/></configuration>",
            "", true, "A:\nB:\n", "" },
        ConfigCase { "SourceAddressAndWhiteSpace",
            "<configuration><MarketDataGroup feedType=\"F\"><connections>"
                + Conn("Incremental", "A", "  239.1.1.1 ", " 16001 ", "UDP/IP", "<src-ip>10.1.1.1</src-ip>")
                + Conn("Incremental", "A", "239.1.1.2", "16002", "UDP/IP", "<src-ip></src-ip>")
                + "</connections></MarketDataGroup></configuration>",
            "", true,
            "F: [Incremental|A|UDP/IP|10.1.1.1|239.1.1.1|16001] [Incremental|A|UDP/IP|0.0.0.0|239.1.1.2|16002]\n", "" },
        ConfigCase { "PortReadAsLeadingDigits",
            "<configuration><MarketDataGroup feedType=\"F\"><connections>"
                + Conn("Incremental", "A", "239.1.1.1", "16001x") + "</connections></MarketDataGroup></configuration>",
            "", true, "F: [Incremental|A|UDP/IP|0.0.0.0|239.1.1.1|16001]\n", "" },
        ConfigCase { "CommentBetweenConnectionsIsAnEmptyConnection",
            "<configuration><MarketDataGroup feedType=\"F\"><connections>" + Conn("Incremental", "A", "239.1.1.1", "1")
                + "<!-- spare -->" + Conn("Snapshot", "A", "239.1.1.2", "2")
                + "</connections></MarketDataGroup></configuration>",
            "", true,
            "F: [Incremental|A|UDP/IP|0.0.0.0|239.1.1.1|1] [|||0.0.0.0||0] [Snapshot|A|UDP/IP|0.0.0.0|239.1.1.2|2]\n",
            "" },
        ConfigCase { "ElementsMissingOrNestedGiveEmptyValues",
            "<configuration><MarketDataGroup feedType=\"F\"><connections><connection><type><b>x</b></type>"
            "<protocol>UDP</protocol><port></port></connection></connections></MarketDataGroup></configuration>",
            "", true, "F: [||UDP|0.0.0.0||0]\n", "" },
        ConfigCase { "GroupWithoutConnections",
            "<configuration><MarketDataGroup feedType=\"F\"><x/></MarketDataGroup></configuration>", "", true, "F:\n",
            "" },
        ConfigCase { "NoGroups", "<configuration><Other/></configuration>", "", true, "", "" },
        ConfigCase { "PortAboveRangeIsAnError",
            "<configuration><MarketDataGroup feedType=\"F\"><connections>"
                + Conn("Incremental", "A", "239.1.1.1", "81537") + "</connections></MarketDataGroup></configuration>",
            "", false, "", "Invalid port \"81537\" of connection Incremental_A_239.1.1.1 in group F" },
        ConfigCase { "PortZeroOfUdpConnectionIsAnError",
            "<configuration><MarketDataGroup feedType=\"F\"><connections>" + Conn("Incremental", "A", "239.1.1.1", "")
                + "</connections></MarketDataGroup></configuration>",
            "", false, "", "Invalid port \"\" of connection Incremental_A_239.1.1.1" },
        ConfigCase { "NegativeReplayPortIsAnError",
            "<configuration><MarketDataGroup feedType=\"F\"><connections>"
                + Conn("Historical Replay", "A", "10.0.0.1", "-1", "TCP/IP")
                + "</connections></MarketDataGroup></configuration>",
            "", false, "", "Invalid port \"-1\" of connection Historical Replay_A_10.0.0.1" },
        ConfigCase { "HugePortDoesNotWrapIntoRange",
            "<configuration><MarketDataGroup feedType=\"F\"><connections>"
                + Conn("Incremental", "A", "239.1.1.1", "99999999999999999999999")
                + "</connections></MarketDataGroup></configuration>",
            "", false, "", "Invalid port" },
        ConfigCase { "PortOfUnusedConnectionIsNotChecked",
            "<configuration><MarketDataGroup feedType=\"F\"><connections>"
                + Conn("Incremental", "A", "239.1.1.1", "70000", "UDP")
                + "</connections></MarketDataGroup></configuration>",
            "", true, "F: [Incremental|A|UDP|0.0.0.0|239.1.1.1|0]\n", "" },
        ConfigCase { "MalformedXml", "<configuration><MarketDataGroup></configuration>", "", false, "",
            "Could not load file: " },
        // Files cut off while copied, ending in a UTF-8 lead byte: TinyXML steps over the whole
        // sequence the byte begins. Under valgrind no read may run past the bytes read.
        ConfigCase { "CutAfterFourByteLead", kDeclaration + "<configuration>\xf0", "", false, "",
            "configuration.xml Error: Error reading Element value.\n" },
        ConfigCase { "CutAfterThreeByteLead", kDeclaration + "<configuration>\xe0", "", false, "",
            "configuration.xml Error: Error reading Element value.\n" },
        ConfigCase { "CutAfterTwoByteLead", kDeclaration + "<configuration>\xc2", "", false, "",
            "configuration.xml Error: Error reading Element value.\n" },
        ConfigCase { "CutInAnAttributeValue", kDeclaration + "<configuration><MarketDataGroup feedType=\"\xf0", "",
            false, "", "configuration.xml Error: Error parsing Element.\n" },
        // Line ends made LF shorten the text: the lead byte left behind at its old end is read too.
        ConfigCase { "CutAfterShortenedLineEnds", kDeclaration + "\r\n\r\n<configuration>\xf0\0\r\n\xf0"s, "", false,
            "", "configuration.xml Error: Error reading Element value.\n" },
        ConfigCase { "Empty", "", "", false, "", "configuration.xml Error: Error document empty.\n" },
        ConfigCase { "WhiteSpaceOnly", " \r\n\t", "", false, "", "configuration.xml Error: Error document empty.\n" },
        ConfigCase { "StartsWithNul", "\0<configuration/>"s, "", false, "",
            "configuration.xml Error: Error document empty.\n" }),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST(ParseConfig, MissingFileIsALoadError)
{
    testfast::TempDir dir;
    std::ostringstream info;
    Log::LockLogger logger(info, false);
    DataFeeds feeds;
    ::testing::internal::CaptureStderr();
    // The file is never written, so loading ends at the open and the message names the path
    // followed by the open error.
    EXPECT_FALSE(ParseConfig(dir.file("absent.xml"), "", feeds, logger));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Could not load file: " + dir.file("absent.xml") + " Error: Failed to open file\n");
    // A load failure adds nothing to the list.
    EXPECT_TRUE(feeds.empty());
}

// The bytes checked for nesting must be the bytes parsed: a file replaced between two reads
// would be parsed unchecked. inotify reports every open of the file; its reads and closes are
// watched too, since inotify merges two events in a row that are the same.
TEST(ParseConfig, OpensTheFileOnce)
{
    testfast::TempDir dir;
    const std::string path = dir.write("configuration.xml", kTwoFeeds);
    // Non-blocking, so the read loop below ends with EAGAIN once the queued events are drained
    // instead of waiting for more.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE), 0);
    std::ostringstream info;
    Log::LockLogger logger(info, false);
    DataFeeds feeds;
    ASSERT_TRUE(ParseConfig(path, "A", feeds, logger));
    // The events of an open are queued before open returns.
    int opens = 0;
    std::array<char, 4096> events {};
    // Each read returns whole events packed back to back; an event takes its fixed header plus len
    // bytes of name, so at moves by sizeof(inotify_event) + len.
    for (ssize_t n; (n = ::read(watch, events.data(), events.size())) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
            opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    // EAGAIN shows the loop stopped because the queue was empty rather than on a read error.
    EXPECT_EQ(errno, EAGAIN);
    ::close(watch);
    // A second open would mean the nesting check and the parse read separate copies of the file.
    EXPECT_EQ(opens, 1);
    // With the filter A, Incremental B is dropped while the replay on feed B stays, as in the
    // table case.
    EXPECT_EQ(Describe(feeds),
        "FUT_12_5: [Incremental|A|UDP/IP|0.0.0.0|239.195.1.1|16001] "
        "[Historical Replay|B|TCP/IP|0.0.0.0|10.0.0.1|20000]\n");
}

// A configuration whose deepest element lies `depth` elements down, one start tag per line,
// so the deepest one is on line `depth`.
std::string NestedConfig(size_t depth)
{
    std::string xml = "<configuration>\n<MarketDataGroup feedType=\"F\">";
    for (size_t level = 3; level <= depth; ++level) {
        xml += "\n<x>";
    }
    // All closing tags go on the last line, so only start tags move the line count and the depth
    // matches the line number.
    for (size_t level = 3; level <= depth; ++level) {
        xml += "</x>";
    }
    return xml + "</MarketDataGroup></configuration>";
}

struct NestingCase
{
    const char* name;
    size_t depth;
    bool ok;
    std::string error; // the whole of standard error
};

// Named, not printed byte by byte: the bytes include padding, which valgrind reports unset.
void PrintTo(const NestingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseConfigNesting : public ::testing::TestWithParam<NestingCase>
{};

TEST_P(ParseConfigNesting, RefusesElementsNestedPastTheLimit)
{
    const NestingCase& c = GetParam();
    testfast::TempDir dir;
    const std::string path = dir.write("deep.xml", NestedConfig(c.depth));
    std::ostringstream info;
    Log::LockLogger logger(info, false);
    DataFeeds feeds;
    ::testing::internal::CaptureStderr();
    const bool ok = ParseConfig(path, "", feeds, logger);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.ok);
    // On success the only group is F with no connections, since x elements are not connection
    // entries.
    EXPECT_EQ(Describe(feeds), c.ok ? "F:\n" : "");
    // The error text follows the path directly, so each case's error begins with a space.
    const std::string expected = c.error.empty() ? "" : "Could not load file: " + path + c.error + "\n";
    EXPECT_EQ(err, expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ParseConfigNesting,
    ::testing::Values(NestingCase { "AtTheLimit", kMaxConfigNesting, true, "" },
        NestingCase { "OnePastTheLimit", kMaxConfigNesting + 1, false,
            " Error: Elements nested deeper than 256 levels at line 257." },
        NestingCase {
            "HundredThousandLevels", 100000, false, " Error: Elements nested deeper than 256 levels at line 257." }),
    [](const ::testing::TestParamInfo<NestingCase>& info) { return std::string(info.param.name); });

TEST(ParseConfig, AppendsToTheCallersList)
{
    testfast::TempDir dir;
    const std::string path = dir.write("c.xml", "<configuration><MarketDataGroup feedType=\"F\"/></configuration>");
    std::ostringstream info;
    Log::LockLogger logger(info, false);
    // The list already holds one default DataFeed named earlier; ParseConfig must keep it and add
    // F after it rather than clearing the list.
    DataFeeds feeds(1);
    feeds[0].name_ = "earlier";
    ASSERT_TRUE(ParseConfig(path, "", feeds, logger));
    EXPECT_EQ(Describe(feeds), "earlier:\nF:\n");
}

TEST(Connection, GetNameJoinsTypeFeedAddressAndPort)
{
    Connection c;
    c.type_ = "Incremental";
    c.feed_ = "A";
    c.address_ = "239.195.1.1";
    c.port_ = 16001;
    // GetName joins type, feed, address and port with underscores; the port error messages above
    // name a connection the same way but without the port.
    EXPECT_EQ(c.GetName(), "Incremental_A_239.195.1.1_16001");
    EXPECT_TRUE(c.HasIncrementalType());
    // protocol_ is left at its default here, which is not taken as UDP.
    EXPECT_FALSE(c.HasUDPProtocol());
    c.type_ = "incremental";
    // The type comparison is case-sensitive.
    EXPECT_FALSE(c.HasIncrementalType());
}

TEST(DataFeed, HistoricalReplayIsTheFirstReplayConnection)
{
    DataFeed f;
    // With no connections the result is an empty optional.
    EXPECT_FALSE(f.HistoricalReplay().has_value());
    Connection a;
    a.type_ = "Incremental";
    Connection r1;
    r1.type_ = "Historical Replay";
    r1.address_ = "10.0.0.1";
    // r2 copies r1 and differs only in address, so the address read back shows which one was
    // returned: the first replay in list order.
    Connection r2 = r1;
    r2.address_ = "10.0.0.2";
    f.connections_ = { a, r1, r2 };
    ASSERT_TRUE(f.HistoricalReplay().has_value());
    EXPECT_EQ(f.HistoricalReplay()->address_, "10.0.0.1");
}

} // namespace
