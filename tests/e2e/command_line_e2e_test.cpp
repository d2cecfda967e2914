/*
 * Runs the program as a child process and checks its exit status, standard output and standard
 * error for whole command lines. Parameterised suites cover help texts, compared with golden files
 * under tests/data/help, and refused command lines. The refused ones are grouped by where the
 * refusal happens: choosing the mode, parsing options, checks after parsing, and exceptions caught
 * by main. Further tests cover runs that cannot start, how the log file is truncated and named,
 * and that a password read from a file never shows up in any output.
 */
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using testfast::runBrenwick;
using testfast::TempDir;

namespace {

// Golden help texts, exactly as the program prints them (Boost.Program_options layout).
std::string Help(const std::string& name)
{
    // The golden file is read from the source tree, so the result does not depend on the working
    // directory. An empty read is reported as a missing file instead of being compared, so a lost
    // golden file cannot make an empty output pass.
    const std::string text = testfast::readFile(std::string(BRENWICK_SOURCE_DIR) + "/tests/data/help/" + name + ".txt");
    if (text.empty()) {
        throw std::runtime_error("missing golden help text " + name);
    }
    return text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each newline, so text ending in "\n" gives no trailing empty line, while a
    // last line without a newline is still kept.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// name is used as the generated test name, args is the command line after the program name, and
// golden is the stem of the help file to compare against.
struct HelpCase
{
    const char* name;
    std::vector<std::string> args;
    const char* golden;
    // Readable, stable test names in test listings.
    friend void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }
};

class HelpText : public ::testing::TestWithParam<HelpCase>
{};

TEST_P(HelpText, PrintedOnStandardOutputWithStatusOne)
{
    // Help, whether asked for or shown because a mode came with no options, must go to standard
    // output with status 1 and nothing on standard error.
    const auto r = runBrenwick(GetParam().args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Help(GetParam().golden));
    EXPECT_EQ(r.err, "");
}

// An empty mode word gives the general help, and a mode word alone gives that mode's help. --help
// or -h is honoured whether it stands before or after the mode's other options.
INSTANTIATE_TEST_SUITE_P(Modes, HelpText,
    ::testing::Values(HelpCase { "EmptyModeWord", { "" }, "general" },
        HelpCase { "DecodeAlone", { "decode" }, "decode" }, HelpCase { "DecodeHelp", { "decode", "--help" }, "decode" },
        HelpCase { "DumpAlone", { "dump" }, "dump" }, HelpCase { "DumpShortHelp", { "dump", "-h" }, "dump" },
        HelpCase { "AnalyseAlone", { "analyse" }, "analyse" },
        HelpCase { "AnalyseHelpAfterOptions", { "analyse", "--gaps", "--help" }, "analyse" },
        HelpCase { "TcpRecoveryAlone", { "tcp_recovery" }, "tcp_recovery" },
        HelpCase { "TcpRecoveryHelp", { "tcp_recovery", "--help", "-a", "1.2.3.4:5" }, "tcp_recovery" }),
    [](const auto& info) { return std::string(info.param.name); });

// Everything the program prints for a command line it refuses, and status 1.
struct RefusedCase
{
    // name becomes the generated test name, and args is the command line after the program name.
    const char* name;
    std::vector<std::string> args;
    const char* out; // standard output, before outHelp
    const char* outHelp = ""; // golden help that follows out, or "" for none
    const char* err = ""; // standard error, before errHelp
    const char* errHelp = ""; // golden help that follows err, or "" for none
    // Readable, stable test names in test listings.
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedCommandLine : public ::testing::TestWithParam<RefusedCase>
{};

TEST_P(RefusedCommandLine, PrintsWhyAndEndsWithStatusOne)
{
    const RefusedCase& c = GetParam();
    const auto r = runBrenwick(c.args);
    EXPECT_EQ(r.status, 1);
    // The expected stream is the fixed text plus the named golden help. An empty outHelp or
    // errHelp is detected from its first character, so no file is read for it.
    EXPECT_EQ(r.out, std::string(c.out) + (*c.outHelp ? Help(c.outHelp) : std::string()));
    EXPECT_EQ(r.err, std::string(c.err) + (*c.errHelp ? Help(c.errHelp) : std::string()));
}

// Every rejected mode word is followed by the same list of the four accepted modes.
#define UNSUPPORTED(word) "ERROR: Unsupported mode: " word "\nAvailable modes: decode, dump, analyse, tcp_recovery\n"

// With no mode word at all, even when only options are given, the rejected word prints as
// "unknow". The value after --log_file is taken as the mode word, and matching is case-sensitive.
// Each case goes to standard error followed by the general help.
INSTANTIATE_TEST_SUITE_P(UnsupportedMode, RefusedCommandLine,
    ::testing::Values(RefusedCase { "NoArgument", {}, "", "", UNSUPPORTED("unknow"), "general" },
        RefusedCase { "OnlyOptions", { "--help" }, "", "", UNSUPPORTED("unknow"), "general" },
        RefusedCase { "UnknownWord", { "decoder" }, "", "", UNSUPPORTED("decoder"), "general" },
        RefusedCase { "CaseMatters", { "Decode" }, "", "", UNSUPPORTED("Decode"), "general" },
        RefusedCase {
            "ValueOfAnOptionBeforeTheMode", { "--log_file", "x", "decode" }, "", "", UNSUPPORTED("x"), "general" }),
    [](const auto& info) { return std::string(info.param.name); });

// Parser errors go to standard output after a "Current mode:" line, followed by that mode's help,
// with nothing on standard error. An option that belongs to another mode counts as unrecognised,
// and a buffer size too large for a 32-bit int is reported as invalid.
INSTANTIATE_TEST_SUITE_P(Parser, RefusedCommandLine,
    ::testing::Values(RefusedCase { "UnknownOption", { "decode", "--bogus" },
                          "Current mode: decode\nERROR: unrecognised option '--bogus'\n", "decode", "" },
        RefusedCase { "OptionOfAnotherMode", { "dump", "--gaps" },
            "Current mode: dump\nERROR: unrecognised option '--gaps'\n", "dump", "" },
        RefusedCase { "MalformedNumber", { "analyse", "--delay", "x" },
            "Current mode: analyse\nERROR: the argument ('x') for option '--delay' is invalid\n", "analyse", "" },
        RefusedCase { "BufferSizeBeyondInt32", { "dump", "--receive_buf_size", "99999999999" },
            "Current mode: dump\nERROR: the argument ('99999999999') for option '--receive_buf_size' is invalid\n",
            "dump", "" },
        RefusedCase { "MissingValue", { "decode", "--format" },
            "Current mode: decode\nERROR: the required argument for option '--format' is missing\n", "decode", "" },
        RefusedCase { "RepeatedOption", { "tcp_recovery", "-a", "x", "-a", "y" },
            "Current mode: tcp_recovery\nERROR: option '--address' cannot be specified more than once\n",
            "tcp_recovery", "" }),
    [](const auto& info) { return std::string(info.param.name); });

// Checks after parsing print one ERROR line on standard error and no help. Some cases fix the
// order of checks: an empty --out or --dump_path is reported before the unknown format, and -m
// without an address fails on the address.
INSTANTIATE_TEST_SUITE_P(SetupChecks, RefusedCommandLine,
    ::testing::Values(RefusedCase { "BothFileKinds", { "decode", "--file", "x", "--bin_dump", "--pcap_dump" }, "", "",
                          "ERROR: Only one of --pcap_dump/--bin_dump can be used.\n" },
        RefusedCase { "NoFileKind", { "decode", "--file", "x" }, "", "",
            "ERROR: There is no dump file type. Select one of --pcap_dump/--bin_dump.\n" },
        RefusedCase { "UnknownDecodeFormat", { "decode", "--format", "xml" }, "", "",
            "Unknown format is not supported: xml\nSee 'brenwick --help'.\n" },
        RefusedCase { "UnknownRecoveryFormat", { "tcp_recovery", "-a", "127.0.0.1:1", "--format", "JSON" }, "", "",
            "Unknown format is not supported: JSON\nSee 'brenwick --help'.\n" },
        RefusedCase { "EmptyOutBeforeFormat", { "decode", "--out", "", "--format", "xml" }, "", "",
            "ERROR: No path with --out does not make sense.\n" },
        RefusedCase {
            "NoAddress", { "tcp_recovery", "-m" }, "", "", "ERROR: No address with --address does not make sense.\n" },
        RefusedCase { "EmptyAddress", { "tcp_recovery", "--address", "" }, "", "",
            "ERROR: No address with --address does not make sense.\n" },
        RefusedCase { "EmptyAnalyseFile", { "analyse", "--file", "" }, "", "",
            "ERROR: No path with --file does not make sense.\n" },
        RefusedCase { "EmptyDecodeFile", { "decode", "-f", "", "-b" }, "", "",
            "ERROR: No path with --file does not make sense.\n" },
        RefusedCase {
            "ZeroDelay", { "dump", "--delay", "0" }, "", "", "ERROR: The value of --delay must be greater than 0.\n" },
        RefusedCase { "NegativeDelay", { "analyse", "--gaps", "--delay", "-5" }, "", "",
            "ERROR: The value of --delay must be greater than 0.\n" },
        RefusedCase { "MissingPasswordFile", { "dump", "--logon_password_file", "/nonexistent/pass" }, "", "",
            "ERROR: Can't read the password file: /nonexistent/pass\n" },
        RefusedCase { "EmptyDumpPath", { "dump", "--dump_path", "" }, "", "",
            "ERROR: No path with --dump_path does not make sense.\n" },
        RefusedCase { "EmptyDumpPathOfDecode", { "decode", "--dump_path", "", "--format", "xml" }, "", "",
            "ERROR: No path with --dump_path does not make sense.\n" },
        RefusedCase { "CaptureFormatInLiveDecode", { "decode", "--format", "ts-json" }, "", "",
            "ERROR: The format ts-json is only supported with --pcap_dump.\n" }),
    [](const auto& info) { return std::string(info.param.name); });

// Failures caught by main: one Error line.
INSTANTIATE_TEST_SUITE_P(CaughtByMain, RefusedCommandLine,
    ::testing::Values(RefusedCase { "ModeOptionWithoutValue", { "decode", "--mode" }, "", "",
                          "std::exception: the required argument for option '--mode' is missing\n" },
        RefusedCase { "ModeGivenTwice", { "--mode", "decode", "--mode", "dump" }, "", "",
            "std::exception: option '--mode' cannot be specified more than once\n" },
        RefusedCase { "UnreadableRestartTime", { "dump", "--restart_time", "abc" }, "", "",
            "std::exception: bad lexical cast: source type value could not be interpreted as target\n" },
        RefusedCase { "LogFileInMissingDirectory", { "analyse", "--gaps", "--log_file", "/nonexistent/dir/run.log" },
            "", "", "std::exception: Can't open log file: /nonexistent/dir/run.log\n" }),
    [](const auto& info) { return std::string(info.param.name); });

// A run that cannot be carried out (nothing to read, nothing to connect to) is a failure the
// user and a supervisor can see: Error lines and status 1, never a silent success.
class RunThatCannotStart : public ::testing::TestWithParam<std::vector<std::string>>
{};

TEST_P(RunThatCannotStart, EndsWithErrorLinesAndStatusOne)
{
    TempDir dir;
    // The run works in a new temporary folder, so relative names such as missing.dump resolve
    // there and do not exist.
    const auto r = runBrenwick(GetParam(), dir.path().string(), 30);
    EXPECT_EQ(r.status, 1);
    const auto lines = Lines(r.err);
    ASSERT_FALSE(lines.empty());
    // Only the last line of standard error is checked. It must come from one of the three
    // top-level error reports and carry a non-empty message after the colon; earlier lines may
    // hold anything.
    EXPECT_TRUE(std::regex_match(lines.back(),
        std::regex("(std::exception|boost::system::system_error|Exception in [A-Za-z]+::WorkThread): .+")))
        << r.err;
}

// Each command line has no usable input or peer. It includes --gaps placed before the mode word, a
// relative dump file that is absent, and a recovery aimed at loopback port 1.
INSTANTIATE_TEST_SUITE_P(Ways, RunThatCannotStart,
    ::testing::Values(std::vector<std::string> { "analyse", "--gaps", "-s" },
        std::vector<std::string> { "--gaps", "analyse" }, std::vector<std::string> { "dump", "-z" },
        std::vector<std::string> { "decode", "--restart_time", "00:00:00" },
        std::vector<std::string> { "decode", "--file", "missing.dump", "--bin_dump" },
        std::vector<std::string> { "decode", "-r", "--period", "10" },
        std::vector<std::string> { "tcp_recovery", "-a", "127.0.0.1:1", "--begin", "1", "--end", "2" }));

TEST(LogFile, ErrorLinesGoToStandardErrorAndTheTruncatedFile)
{
    TempDir dir;
    // The log file is filled in advance so the test can show that it is truncated, not appended
    // to.
    const std::string log = dir.write("run.log", "left from an earlier run\n");
    const auto r = runBrenwick({ "analyse", "--gaps", "--log_file", log }, dir.path().string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    const std::string logged = testfast::readFile(log);
    EXPECT_EQ(logged.find("earlier run"), std::string::npos);
    // Every standard-error line must also appear in the file as a whole line, so the log holds at
    // least what the user saw.
    for (const auto& line : Lines(r.err)) {
        EXPECT_NE(logged.find(line + "\n"), std::string::npos) << line;
    }
}

struct LogNameCase
{
    // name is the value given to --log_file, and option is an extra flag, or "" for none.
    const char* name;
    const char* option;
    const char* expected; // regular expression of the created file's path below the run folder
    // Readable, stable test names in test listings.
    friend void PrintTo(const LogNameCase& c, std::ostream* os) { *os << c.name << " " << c.option; }
};

class LogFileName : public ::testing::TestWithParam<LogNameCase>
{};

TEST_P(LogFileName, CreatedWithTheStartTimeOnlyWhenAsked)
{
    TempDir dir;
    // logs.d is created beforehand, so the subfolder case tests only the naming, not creating the
    // folder.
    std::filesystem::create_directory(dir.path() / "logs.d");
    std::vector<std::string> args { "dump", "--log_file", GetParam().name };
    if (*GetParam().option) {
        args.push_back(GetParam().option);
    }
    // The exit status is ignored here; only the files the run leaves under the folder are checked.
    runBrenwick(args, dir.path().string());
    std::vector<std::string> created;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (entry.is_regular_file()) {
            created.push_back(std::filesystem::relative(entry.path(), dir.path()).generic_string());
        }
    }
    // Exactly one file must be created, so the log name is the only one checked and no other file
    // may appear.
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(std::regex_match(created[0], std::regex(GetParam().expected))) << created[0];
}

// With --add_log_creation_time, a suffix of "_", four digits, a two-digit and a two-digit group,
// "T" and six digits goes before the extension. A name without an extension gets .log, a leading
// "./" is dropped, and a subfolder is kept. Without the option the name is used unchanged.
INSTANTIATE_TEST_SUITE_P(Names, LogFileName,
    ::testing::Values(LogNameCase { "stats.txt", "--add_log_creation_time", R"(stats_\d{4}-\d\d-\d\dT\d{6}\.txt)" },
        LogNameCase { "stats", "--add_log_creation_time", R"(stats_\d{4}-\d\d-\d\dT\d{6}\.log)" },
        LogNameCase { "./stats", "--add_log_creation_time", R"(stats_\d{4}-\d\d-\d\dT\d{6}\.log)" },
        LogNameCase { "logs.d/stats", "--add_log_creation_time", R"(logs\.d/stats_\d{4}-\d\d-\d\dT\d{6}\.log)" },
        LogNameCase { "stats.txt", "", R"(stats\.txt)" }));

TEST(Password, NeverShownOnAnyOutput)
{
    TempDir dir;
    // The password file ends with a newline, and the run also gets a user name and a log file. The
    // password text is then searched for in standard output, standard error and the log file.
    const std::string pass = dir.write("pass", "Xy7-very-secret\n");
    const std::string log = dir.file("run.log");
    const auto r = runBrenwick({ "tcp_recovery", "-a", "127.0.0.1:1", "--logon_user", "trader", "--logon_password_file",
                                   pass, "--log_file", log },
        dir.path().string(), 30);
    EXPECT_EQ(r.out.find("Xy7-very-secret"), std::string::npos);
    EXPECT_EQ(r.err.find("Xy7-very-secret"), std::string::npos);
    EXPECT_EQ(testfast::readFile(log).find("Xy7-very-secret"), std::string::npos);
}
