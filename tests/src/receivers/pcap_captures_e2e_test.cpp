// The program decoding the loopback captures that tcpdump made (tests/data/pcap), with the
// capture time, addresses and ports in front of every message.
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the script from dir with python3 and returns everything it printed, standard error
// included. A non-zero exit puts "python failed" on a line in front, and a pipe that cannot be
// opened gives an empty string.
std::string python(const testfast::TempDir& dir, const std::string& script)
{
    const std::string path = dir.write("check.py", script);
    const std::string command = "cd " + dir.path().string() + " && python3 " + path + " 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
            out.append(buf, n);
        }
        if (::pclose(pipe) != 0) {
            out = "python failed\n" + out;
        }
    }
    return out;
}

// The ts-json output alternates a side-values object and a message object. The script checks each
// side object's keys in order, the loopback addresses, ports and template, and that capture times
// rise and lie after 1700000000 seconds counted in nanoseconds. It then prints MsgSeqNum:Symbol
// for each message.
const char* kCheck = R"(import json
got = json.load(open("out.json"))
sides, messages = got[0::2], got[1::2]
assert len(messages) == 4, got
previous = 0
for side in sides:
    assert list(side) == ["ts", "ip_src", "ip_dst", "port_src", "port_dst", "TemplateID"], side
    assert (side["ip_src"], side["ip_dst"], side["port_src"], side["port_dst"], side["TemplateID"]) == ("127.0.0.1", "127.0.0.1", 40001, 31999, 1), side
    assert side["ts"] > previous and side["ts"] > 1700000000 * 10**9, side
    previous = side["ts"]
print(" ".join("%s:%s" % (m["MsgSeqNum"], m["Symbol"]) for m in messages))
)";

class CaptureRun : public testing::TestWithParam<const char*>
{};

} // namespace

TEST_P(CaptureRun, DecodesEveryDatagramThatFitsWithItsSideValues)
{
    testfast::TempDir dir;
    const fs::path data = fs::path(BRENWICK_SOURCE_DIR) / "tests" / "data" / "pcap";
    fs::copy_file(data / "templates.xml", dir.path() / "templates.xml");
    // Both inputs are copied under fixed names, so one command line serves every capture.
    fs::copy_file(data / GetParam(), dir.path() / "capture.pcap");
    const auto r = testfast::runBrenwick({ "decode", "--file", "capture.pcap", "--pcap_dump", "--templates",
                                             "templates.xml", "--format", "ts-json", "--out", "out" },
        dir.path().string());
    EXPECT_EQ(r.status, 0) << r.err;
    // the fourth datagram is longer than the 1500 payload bytes a capture buffer holds
    EXPECT_EQ(r.err, "Warning: ignoring 1 truncated packets.\n");
    // Sequence 4 is absent because it is the truncated datagram reported above.
    EXPECT_EQ(python(dir, kCheck), "1:AAPL 2:MSFT 3:GAZP 5:SBER\n");
}

// Each capture is named by its stem: "lo_micro.pcap" gives the test name "lo_micro".
INSTANTIATE_TEST_SUITE_P(, CaptureRun,
    testing::Values("lo_micro.pcap", "lo_nano.pcap", "any_sll_micro.pcap", "any_sll_nano.pcap", "any_sll2_micro.pcap",
        "any_sll2_nano.pcap"),
    [](const testing::TestParamInfo<const char*>& i) {
        std::string n = i.param;
        return n.substr(0, n.find('.'));
    });
