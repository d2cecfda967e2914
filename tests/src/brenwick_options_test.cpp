/*
 * Runs ReadQuendalConfig on made-up command lines and checks what it stores in a BrenwickConfig,
 * what it prints and what it returns. Read puts the program name in front of the arguments and
 * captures standard output and standard error around the call. Each test can therefore demand
 * silence or one exact error line. The cases cover copying options per mode, the defaults a mode
 * sets and options placed before the mode word. They also cover bad input that throws, the
 * password file, and the checks that refuse recovery values before anything runs.
 */
#include "src/brenwick_options.h"
#include "support/capture_stream.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>
#include <vector>

using testfast::CaptureStream;

namespace {

// Outcome of one parse: the return value and everything written to each standard stream during it.
struct ReadResult
{
    bool ok = false;
    std::string out;
    std::string err;
};

// args is taken by value, so the program name is inserted without touching the caller's vector.
ReadResult Read(BrenwickConfig& config, std::vector<std::string> args)
{
    args.insert(args.begin(), "brenwick");
    std::vector<char*> argv;
    for (auto& arg : args) {
        // argv points into the strings of args, which must outlive the call; data() gives the
        // writable buffers a char* array needs.
        argv.push_back(arg.data());
    }
    // A null entry ends argv as it does for main, while argc below counts only the real entries.
    argv.push_back(nullptr);
    // The captures begin before the call and are read after it, so anything the parser prints
    // lands in the result.
    CaptureStream out(std::cout);
    CaptureStream err(std::cerr);
    ReadResult result;
    result.ok = ReadQuendalConfig(config, static_cast<int>(args.size()), argv.data());
    result.out = out.str();
    result.err = err.str();
    return result;
}

} // namespace

TEST(ReadQuendalConfig, DecodeCopiesEveryOption)
{
    BrenwickConfig c;
    // Every option decode takes, each with a distinct value, so a value copied into the wrong
    // field shows up below.
    const ReadResult r = Read(c,
        { "decode", "-t", "t.xml", "--with_time_diff", "--with_timestamp", "--with_timestamp_preamble", "-f", "in.dump",
            "-b", "-o", "out.json", "--format", "text", "--listen_address", "10.0.0.1", "--bind_address", "10.0.0.2",
            "--src_address", "10.0.0.3", "-c", "c.xml", "--receive_buf_size", "1048576", "--feed", "FUT", "--dump_path",
            "/tmp/d", "--dump_dir_without_seconds", "--delay", "250", "--restart_time", "25:00:00", "-r", "--period",
            "7", "--count", "8", "--offset", "9", "--repeat", "10", "--recovery_check", "--log_file", "run.log",
            "--add_log_creation_time" });
    ASSERT_TRUE(r.ok) << r.out << r.err;
    // A successful parse prints nothing on either stream.
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(c.mode_, decode);
    EXPECT_EQ(c.multicast_config_.templates_path_, "t.xml");
    EXPECT_EQ(c.dump_file_, "in.dump");
    EXPECT_EQ(c.output_file_, "out.json");
    EXPECT_EQ(c.output_file_format_, "text");
    EXPECT_EQ(c.multicast_config_.listen_address_, "10.0.0.1");
    EXPECT_EQ(c.multicast_config_.bind_address_, "10.0.0.2");
    EXPECT_EQ(c.multicast_config_.src_address_, "10.0.0.3");
    EXPECT_EQ(c.multicast_config_.config_path_, "c.xml");
    EXPECT_EQ(c.multicast_config_.receiveBufSize_, 1048576);
    EXPECT_EQ(c.multicast_config_.feed_, "FUT");
    EXPECT_EQ(c.initial_dump_path_, "/tmp/d");
    EXPECT_TRUE(c.dump_dir_without_seconds_);
    EXPECT_EQ(c.delay_, 250);
    EXPECT_EQ(c.sRestartTime_, "25:00:00");
    // 25:00:00 parses to 25 hours, so the value is not limited to one day.
    EXPECT_EQ(c.restartTime_, boost::posix_time::hours(25));
    EXPECT_EQ(c.restorer_config_.period, 7);
    EXPECT_EQ(c.restorer_config_.count, 8);
    EXPECT_EQ(c.restorer_config_.offset, 9);
    EXPECT_EQ(c.restorer_config_.repeat, 10);
    EXPECT_TRUE(c.restorer_config_.recovery_check);
    EXPECT_EQ(c.log_file_, "run.log");
    EXPECT_TRUE(c.add_log_creation_time_);
    const BrenwickFlags& f = c.quendal_flags_;
    // -f sets from_file, -b sets file_bin_dump and -r sets add_recovery, alongside the three
    // timestamp switches.
    EXPECT_TRUE(f.from_file && f.file_bin_dump && f.with_timestamp && f.with_time_diff && f.with_timestamp_preamble
        && f.add_recovery);
    // Flags whose options were not given stay false.
    EXPECT_FALSE(f.file_pcap_dump || f.with_gzip || f.analyse_gaps || f.stat_collector || f.check_order);
}

TEST(ReadQuendalConfig, AnalyseStoresDefaultsAndItsSwitches)
{
    BrenwickConfig c;
    // -s is the switch that sets stat_collector, as the checks below show.
    const ReadResult r = Read(c, { "analyse", "--gaps", "-s", "--check_order", "--recovery" });
    ASSERT_TRUE(r.ok) << r.out << r.err;
    EXPECT_EQ(c.mode_, analyse);
    // A bare config holds true here, but parsing analyse without --add_log_creation_time stores
    // false.
    EXPECT_FALSE(c.add_log_creation_time_);
    // These values differ from the zeros of an unparsed config, so they come from the defaults
    // analyse applies.
    EXPECT_EQ(c.restorer_config_.period, 100);
    EXPECT_EQ(c.restorer_config_.count, 100);
    EXPECT_EQ(c.restorer_config_.offset, 0);
    EXPECT_EQ(c.restorer_config_.repeat, INT64_MAX);
    // With no --restart_time the text stays no_restart and the duration zero.
    EXPECT_EQ(c.sRestartTime_, "no_restart");
    EXPECT_EQ(c.restartTime_, boost::posix_time::time_duration(0, 0, 0));
    EXPECT_EQ(c.delay_, 1000);
    EXPECT_EQ(c.multicast_config_.templates_path_, "./templates.xml");
    const BrenwickFlags& f = c.quendal_flags_;
    EXPECT_TRUE(f.analyse_gaps && f.stat_collector && f.check_order);
    EXPECT_FALSE(f.add_recovery) << "the recovery switch has no effect in analyse";
    EXPECT_FALSE(f.from_file);
}

TEST(ReadQuendalConfig, DumpSetsOnlyItsOwnFlags)
{
    BrenwickConfig c;
    // -z is what turns on with_gzip.
    ASSERT_TRUE(Read(c, { "dump", "-z", "--with_timestamp_preamble" }).ok);
    EXPECT_EQ(c.mode_, dump);
    const BrenwickFlags& f = c.quendal_flags_;
    EXPECT_TRUE(f.with_gzip && f.with_timestamp_preamble);
    // Neither the analyse switches nor with_timestamp are set by a dump line that omits them.
    EXPECT_FALSE(
        f.add_recovery || f.from_file || f.analyse_gaps || f.stat_collector || f.check_order || f.with_timestamp);
}

TEST(ReadQuendalConfig, TcpRecoveryCopiesRangeAndTemplates)
{
    BrenwickConfig c;
    // -a gives the recovery address and -m sets isMsgDecode_.
    ASSERT_TRUE(Read(c,
        { "tcp_recovery", "-a", "127.0.0.1:9000", "--begin", "5", "--end", "15", "-m", "-t", "r.xml", "--format",
            "text" })
                    .ok);
    EXPECT_EQ(c.mode_, tcp_recovery);
    EXPECT_EQ(c.tcp_recovery_config_.address_, "127.0.0.1:9000");
    // The sequence bounds are kept as the strings given; the refusal cases below show that
    // anything but decimal digits is rejected.
    EXPECT_EQ(c.tcp_recovery_config_.beginSeqNo_, "5");
    EXPECT_EQ(c.tcp_recovery_config_.endSeqNo_, "15");
    EXPECT_TRUE(c.tcp_recovery_config_.isMsgDecode_);
    EXPECT_EQ(c.multicast_config_.templates_path_, "r.xml");
    EXPECT_EQ(c.output_file_format_, "text");
    EXPECT_EQ(c.restorer_config_.repeat, 0) << "tcp_recovery has no periodic-recovery options";
}

TEST(ReadQuendalConfig, CaptureFormatIsKeptForCaptures)
{
    BrenwickConfig c;
    // ts-json is refused together with recovery, but a pcap decode without recovery stores it.
    const ReadResult r = Read(c, { "decode", "--file", "in.pcap", "--pcap_dump", "--format", "ts-json" });
    ASSERT_TRUE(r.ok) << r.out << r.err;
    EXPECT_EQ(c.output_file_format_, "ts-json");
}

TEST(ReadQuendalConfig, HelpBeforeTheModeIsDroppedAndTheModeRuns)
{
    BrenwickConfig c;
    // Nothing is printed, so --help placed before the mode shows no help text, and the mode after
    // it still parses.
    const ReadResult r = Read(c, { "--help", "analyse" });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(c.mode_, analyse);
}

TEST(ReadQuendalConfig, OptionBeforeTheModeIsDroppedAndTheModeWordIgnored)
{
    BrenwickConfig c;
    // --gaps before the mode word is dropped while -s after it is applied, and the mode still
    // becomes analyse.
    const ReadResult r = Read(c, { "--gaps", "analyse", "-s" });
    ASSERT_TRUE(r.ok) << r.out << r.err;
    EXPECT_EQ(c.mode_, analyse);
    EXPECT_FALSE(c.quendal_flags_.analyse_gaps);
    EXPECT_TRUE(c.quendal_flags_.stat_collector);
}

TEST(ReadQuendalConfig, UnreadableRestartTimeLeavesAsException)
{
    BrenwickConfig c;
    // abc cannot be read as a duration, and the parse throws instead of returning false.
    EXPECT_ANY_THROW(Read(c, { "dump", "--restart_time", "abc" }));
}

TEST(ReadQuendalConfig, FirstPassErrorLeavesAsException)
{
    BrenwickConfig c;
    // --mode with no value, or given twice, throws rather than returning false.
    EXPECT_ANY_THROW(Read(c, { "decode", "--mode" }));
    EXPECT_ANY_THROW(Read(c, { "--mode", "decode", "--mode", "dump" }));
}

// One password-file case: the mode, what the file holds and the password the config should end
// with.
struct LogonCase
{
    const char* mode;
    const char* fileContent;
    const char* expectedPassword;
    // Readable, stable test names in test listings.
    friend void PrintTo(const LogonCase& c, std::ostream* os) { *os << c.mode; }
};

class ReadLogon : public ::testing::TestWithParam<LogonCase>
{};

TEST_P(ReadLogon, PasswordIsTheFirstLineOfItsFileAndNeverPrinted)
{
    testfast::TempDir dir;
    // write returns the file's path, which goes straight onto the command line.
    const std::string file = dir.write("pass", GetParam().fileContent);
    BrenwickConfig c;
    std::vector<std::string> args { GetParam().mode, "--logon_user", "trader", "--logon_password_file", file };
    // tcp_recovery rows get an address, as every tcp_recovery command line in these tests has.
    if (std::string(GetParam().mode) == "tcp_recovery") {
        args.insert(args.end(), { "-a", "127.0.0.1:1" });
    }
    const ReadResult r = Read(c, args);
    ASSERT_TRUE(r.ok) << r.out << r.err;
    EXPECT_EQ(c.tcp_recovery_config_.logon_user_, "trader");
    EXPECT_EQ(c.tcp_recovery_config_.logon_pass_, GetParam().expectedPassword);
    // A successful read prints nothing, so the password never reaches either stream.
    EXPECT_EQ(r.out + r.err, "");
}

// Only the first line is kept; a missing final newline is accepted, a trailing CR LF is cut while
// an inner space stays, and an empty file gives an empty password.
INSTANTIATE_TEST_SUITE_P(Files, ReadLogon,
    ::testing::Values(LogonCase { "tcp_recovery", "s3cret\nsecond line\n", "s3cret" },
        LogonCase { "tcp_recovery", "s3cret", "s3cret" }, LogonCase { "decode", "pa ss\r\n", "pa ss" },
        LogonCase { "dump", "", "" }));

TEST(ReadQuendalConfig, UnreadablePasswordFileIsRefused)
{
    testfast::TempDir dir;
    const std::string missing = dir.file("none");
    const std::vector<std::vector<std::string>> commandLines { { "dump" }, { "tcp_recovery", "-a", "127.0.0.1:1" } };
    for (const auto& commandLine : commandLines) {
        // Both a path that does not exist and a directory count as unreadable.
        for (const std::string& file : { missing, dir.path().string() }) {
            std::vector<std::string> args = commandLine;
            args.insert(args.end(), { "--logon_password_file", file });
            BrenwickConfig c;
            const ReadResult r = Read(c, args);
            EXPECT_FALSE(r.ok) << commandLine[0] << " " << file;
            // The error names the path exactly as given, followed by a newline.
            EXPECT_EQ(r.err, "ERROR: Can't read the password file: " + file + "\n");
        }
    }
}

// Nothing from the command line may add a field to a FIX message, and what recovery cannot
// record is refused before anything runs.
struct RecoveryRefusal
{
    const char* name;
    std::vector<std::string> args;
    const char* password; // content of the password file, when one is given
    const char* error;
    friend void PrintTo(const RecoveryRefusal& c, std::ostream* os) { *os << c.name; }
};

class RecoveryCommandLine : public ::testing::TestWithParam<RecoveryRefusal>
{};

TEST_P(RecoveryCommandLine, RefusedAtSetup)
{
    const RecoveryRefusal& c = GetParam();
    testfast::TempDir dir;
    std::vector<std::string> args = c.args;
    // The password file is added only for rows that give its content; a null password leaves the
    // option off.
    if (c.password != nullptr) {
        args.insert(args.end(), { "--logon_password_file", dir.write("pass", c.password) });
    }
    BrenwickConfig config;
    const ReadResult r = Read(config, args);
    // Refusal means a false return, no standard output and exactly the row's error line on
    // standard error.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.error) + "\n");
}

// Begin and end must be plain decimal digits that fit in 64 bits, so letters, a sign, an empty
// value, 2^64 and an SOH followed by a field are refused. The user and password refuse SOH and "="
// in decode with -r as well as in tcp_recovery. Recovery in dump mode, and ts-json with either
// kind of recovery, are refused too.
INSTANTIATE_TEST_SUITE_P(Checks, RecoveryCommandLine,
    ::testing::Values(RecoveryRefusal { "BeginWithLetters", { "tcp_recovery", "-a", "h:1", "--begin", "1x" }, nullptr,
                          "ERROR: The value of --begin must be a decimal number." },
        RecoveryRefusal { "BeginNegative", { "tcp_recovery", "-a", "h:1", "--begin", "-5" }, nullptr,
            "ERROR: The value of --begin must be a decimal number." },
        RecoveryRefusal { "BeginWithPlus", { "tcp_recovery", "-a", "h:1", "--begin", "+5" }, nullptr,
            "ERROR: The value of --begin must be a decimal number." },
        RecoveryRefusal { "BeginEmpty", { "tcp_recovery", "-a", "h:1", "--begin", "" }, nullptr,
            "ERROR: The value of --begin must be a decimal number." },
        RecoveryRefusal { "BeginBeyondSixtyFourBits",
            { "tcp_recovery", "-a", "h:1", "--begin", "18446744073709551616" }, nullptr,
            "ERROR: The value of --begin must be a decimal number." },
        RecoveryRefusal { "EndInjectingAField",
            { "tcp_recovery", "-a", "h:1", "--end",
                "5\x01"
                "554=x" },
            nullptr, "ERROR: The value of --end must be a decimal number." },
        RecoveryRefusal { "UserWithEquals", { "tcp_recovery", "-a", "h:1", "--logon_user", "a=b" }, nullptr,
            "ERROR: The value of --logon_user may not contain SOH or \"=\"." },
        RecoveryRefusal { "UserWithSoh",
            { "decode", "-r", "--logon_user",
                "a\x01"
                "554=b" },
            nullptr, "ERROR: The value of --logon_user may not contain SOH or \"=\"." },
        RecoveryRefusal { "PasswordWithEquals", { "tcp_recovery", "-a", "h:1" }, "pa=ss\n",
            "ERROR: The password of --logon_password_file may not contain SOH or \"=\"." },
        RecoveryRefusal { "PasswordWithSoh", { "decode", "-r" }, "pa\x01ss",
            "ERROR: The password of --logon_password_file may not contain SOH or \"=\"." },
        RecoveryRefusal { "DumpWithRecovery", { "dump", "-r" }, nullptr,
            "ERROR: Periodic recovery (--recovery) is not supported in dump mode." },
        RecoveryRefusal { "TsJsonOneShot", { "tcp_recovery", "-a", "h:1", "-m", "--format", "ts-json" }, nullptr,
            "ERROR: The format ts-json is not supported with tcp_recovery." },
        RecoveryRefusal { "TsJsonPeriodic", { "decode", "-r", "--format", "ts-json" }, nullptr,
            "ERROR: The format ts-json is not supported with --recovery." }),
    [](const ::testing::TestParamInfo<RecoveryRefusal>& info) { return std::string(info.param.name); });

// The edges that pass: 0 and 2^64 - 1 = 18446744073709551615, a user with a space, and a password
// with spaces and punctuation.
TEST(ReadQuendalConfig, RecoveryValuesThatPass)
{
    testfast::TempDir dir;
    BrenwickConfig c;
    const ReadResult r = Read(c,
        { "tcp_recovery", "-a", "h:1", "--begin", "0", "--end", "18446744073709551615", "--logon_user", "trader 1",
            "--logon_password_file", dir.write("pass", "p@ss w0rd!\n") });
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(c.tcp_recovery_config_.endSeqNo_, "18446744073709551615");
    // The trailing newline is cut from the password while its inner space is kept.
    EXPECT_EQ(c.tcp_recovery_config_.logon_pass_, "p@ss w0rd!");
}
