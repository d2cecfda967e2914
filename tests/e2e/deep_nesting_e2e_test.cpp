// Runs the built program on a templates file and a feed configuration nested far too deep,
// and on templates whose static references fan out to far too many fields.
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kLevels = 100000;

// `levels` elements `<tag ...>` inside one another, each start tag on a line of its own.
std::string Nested(const std::string& start, const std::string& end, size_t levels)
{
    std::string xml;
    for (size_t i = 0; i < levels; ++i) {
        xml += "\n" + start;
    }
    for (size_t i = 0; i < levels; ++i) {
        xml += end;
    }
    return xml;
}

// A fan-out: 27 templates, each holding two static references to the next, the last
// one constant field. T0 (2^26 fields) has an identifier the sample dump never uses: a program
// that loads the file stops at the dump's first message rather than expand it.
std::string FanOut()
{
    std::string xml = "<templates>";
    for (int i = 0; i < 27; ++i) {
        xml += "\n<template name=\"T" + std::to_string(i) + "\"" + (i == 0 ? " id=\"99\">" : ">");
        xml += i < 26 ? "<templateRef name=\"T" + std::to_string(i + 1) + "\"/><templateRef name=\"T"
                + std::to_string(i + 1) + "\"/>"
                      : "<uInt32 name=\"C\"><constant value=\"7\"/></uInt32>";
        xml += "</template>";
    }
    return xml + "</templates>";
}

struct DeepFile
{
    const char* name;
    std::string file; // written into the run's folder
    std::string content;
    std::vector<std::string> args;
    std::string error; // the whole of standard error
};

void PrintTo(const DeepFile& c, std::ostream* os)
{
    *os << c.name;
}

class DeepNesting : public ::testing::TestWithParam<DeepFile>
{};

TEST_P(DeepNesting, IsRefusedWithItsErrorLineAndStatusOne)
{
    const DeepFile& c = GetParam();
    testfast::TempDir dir;
    for (const char* name : { "templates.xml", "configuration.xml", "sample.dump" }) {
        fs::copy_file(fs::path(BRENWICK_SOURCE_DIR) / "samples" / name, dir.path() / name);
    }
    dir.write(c.file, c.content);
    const auto r = testfast::runBrenwick(c.args, dir.path().string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.error);
    EXPECT_FALSE(fs::exists(dir.path() / "dump"));
}

INSTANTIATE_TEST_SUITE_P(Files, DeepNesting,
    ::testing::Values(
        DeepFile { "Templates", "deep.xml",
            "<templates>\n<template name=\"T\" id=\"1\">" + Nested("<group name=\"G\">", "</group>", kLevels)
                + "</template></templates>",
            { "decode", "--file", "sample.dump", "--bin_dump", "--templates", "deep.xml" },
            "std::exception: [ERR S1] Template file error at line 257 column 17: elements nested deeper than 256 "
            "levels.\n" },
        DeepFile { "TemplatesFanningOut", "fan.xml", FanOut(),
            { "decode", "--file", "sample.dump", "--bin_dump", "--templates", "fan.xml" },
            "std::exception: [ERR S1] Template T9 expands to more than 100000 fields through groups, sequences and "
            "static template references.\n" },
        DeepFile { "FeedConfiguration", "deep.xml",
            "<configuration>\n<MarketDataGroup feedType=\"F\">" + Nested("<x>", "</x>", kLevels)
                + "</MarketDataGroup></configuration>",
            { "decode", "--config", "deep.xml", "--templates", "templates.xml" },
            "Could not load file: deep.xml Error: Elements nested deeper than 256 levels at line 257.\n"
            "std::exception: Could not load file: deep.xml\n" }),
    [](const ::testing::TestParamInfo<DeepFile>& info) { return std::string(info.param.name); });

} // namespace
