/*
 * Pins down what BrenwickConfig does without a command line. It checks the values a default-built
 * config holds and the word MODES gives for each mode enumerator. It checks which output format
 * names FAST_FORMAT::validateFormat accepts and the shape of the directory name GetDumpPath
 * builds. Each test builds its own config, so no state passes between tests. The format cases run
 * through one parameterised test, so a new format name needs only a new FormatCase row.
 */
#include "src/brenwick_config.h"

#include <gtest/gtest.h>

#include <ostream>

#include <regex>

TEST(BrenwickConfig, DefaultsBeforeTheCommandLine)
{
    const BrenwickConfig config;
    // Before any option is read, the mode is unknow, the enumerator that MODES maps to the word
    // "unknow".
    EXPECT_EQ(config.mode_, unknow);
    EXPECT_EQ(config.dump_file_, "");
    EXPECT_EQ(config.initial_dump_path_, "./dump");
    EXPECT_FALSE(config.dump_dir_without_seconds_);
    EXPECT_EQ(config.output_file_format_, "json");
    EXPECT_EQ(config.delay_, 1000);
    EXPECT_EQ(config.log_file_, "");
    EXPECT_TRUE(config.add_log_creation_time_);
    EXPECT_EQ(config.sRestartTime_, "no_restart");
    // A zero duration goes with the "no_restart" text; the options tests expect the same pair
    // after parsing analyse without --restart_time.
    EXPECT_EQ(config.restartTime_, boost::posix_time::time_duration(0, 0, 0));
    EXPECT_EQ(config.multicast_config_.listen_address_, "0.0.0.0");
    EXPECT_EQ(config.multicast_config_.bind_address_, "0.0.0.0");
    EXPECT_EQ(config.multicast_config_.src_address_, "");
    EXPECT_EQ(config.multicast_config_.receiveBufSize_, 65536);
    EXPECT_EQ(config.multicast_config_.feed_, "");
    EXPECT_EQ(config.multicast_config_.config_path_, "./configuration.xml");
    EXPECT_EQ(config.multicast_config_.templates_path_, "./templates.xml");
    EXPECT_EQ(config.tcp_recovery_config_.address_, "");
    EXPECT_FALSE(config.tcp_recovery_config_.isMsgDecode_);
    EXPECT_EQ(config.tcp_recovery_config_.beginSeqNo_, "0");
    EXPECT_EQ(config.tcp_recovery_config_.endSeqNo_, "0");
    EXPECT_EQ(config.tcp_recovery_config_.logon_user_, "");
    EXPECT_EQ(config.tcp_recovery_config_.logon_pass_, "");
    const BrenwickFlags& f = config.quendal_flags_;
    // All eleven switches are folded into one expectation, so any single flag that is true fails
    // it, but the failure names the whole expression rather than the flag.
    EXPECT_FALSE(f.with_timestamp || f.with_time_diff || f.with_timestamp_preamble || f.with_gzip || f.from_file
        || f.file_bin_dump || f.file_pcap_dump || f.add_recovery || f.stat_collector || f.check_order
        || f.analyse_gaps);
    const recovery::RestorerConfig& r = config.restorer_config_;
    // These zeros differ from the period and count of 100 and repeat of INT64_MAX that analyse
    // stores, so they show no option defaults have been applied yet.
    EXPECT_EQ(r.period, 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.offset, 0);
    EXPECT_EQ(r.repeat, 0);
    EXPECT_FALSE(r.recovery_check);
}

TEST(Modes, WordsIndexedByTheEnumeration)
{
    // MODES is indexed by the enumerator, so its entries must stay in the enumeration's order; a
    // reordering shows here as a mismatched word.
    EXPECT_EQ(MODES[decode], "decode");
    EXPECT_EQ(MODES[dump], "dump");
    EXPECT_EQ(MODES[analyse], "analyse");
    EXPECT_EQ(MODES[tcp_recovery], "tcp_recovery");
    EXPECT_EQ(MODES[unknow], "unknow");
}

// One row of the format table: the name passed in and whether validateFormat should accept it.
struct FormatCase
{
    const char* format;
    bool valid;
    // Readable, stable test names in test listings.
    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << "\"" << c.format << "\""; }
};

class ValidateFormat : public ::testing::TestWithParam<FormatCase>
{};

TEST_P(ValidateFormat, ExactCaseSensitiveNames)
{
    // The format is streamed after the check so a failing row names its input.
    EXPECT_EQ(FAST_FORMAT::validateFormat(GetParam().format), GetParam().valid) << GetParam().format;
}

// Only the three exact lowercase names pass; a case change, an underscore for the hyphen, an
// unknown name, the empty string and a trailing space are all refused.
INSTANTIATE_TEST_SUITE_P(Names, ValidateFormat,
    ::testing::Values(FormatCase { "text", true }, FormatCase { "json", true }, FormatCase { "ts-json", true },
        FormatCase { "JSON", false }, FormatCase { "ts_json", false }, FormatCase { "xml", false },
        FormatCase { "", false }, FormatCase { "json ", false }));

TEST(GetDumpPath, RootSlashAndLocalTimeToTheSecondOrMinute)
{
    BrenwickConfig config;
    config.initial_dump_path_ = "/data/dump";
    // regex_match needs the whole path to fit: root, slash, date, T, then hours, minutes and
    // seconds joined by underscores, for example /data/dump/2024-01-02T03_04_05.
    EXPECT_TRUE(std::regex_match(config.GetDumpPath(), std::regex(R"(/data/dump/\d{4}-\d\d-\d\dT\d\d_\d\d_\d\d)")));
    config.dump_dir_without_seconds_ = true;
    // With dump_dir_without_seconds_ set the seconds field is gone, for example
    // /data/dump/2024-01-02T03_04.
    EXPECT_TRUE(std::regex_match(config.GetDumpPath(), std::regex(R"(/data/dump/\d{4}-\d\d-\d\dT\d\d_\d\d)")));
}
