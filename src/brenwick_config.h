#pragma once
// The run configuration: filled once from the command line, then only read.
#include "src/receivers/receiver_type.h"
#include "src/recovery/restorer_config.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <string>
#include <string_view>

// Names of the decoded-output formats.
struct FAST_FORMAT
{
    static constexpr std::string_view text = "text";
    static constexpr std::string_view json = "json";
    static constexpr std::string_view tsjson = "ts-json";

    static bool validateFormat(std::string_view format);
};

// The run's boolean switches.
struct BrenwickFlags
{
    bool with_timestamp = false;
    bool with_time_diff = false;
    bool with_timestamp_preamble = false;
    bool with_gzip = false;
    bool from_file = false;
    bool file_bin_dump = false;
    bool file_pcap_dump = false;
    bool add_recovery = false;
    bool stat_collector = false;
    bool check_order = false;
    bool analyse_gaps = false;
};

// Settings of the live-feed receivers.
struct MulticastReceiverConfig
{
    std::string listen_address_ = "0.0.0.0";
    std::string bind_address_ = "0.0.0.0";
    std::string src_address_; // empty: each connection's own source
    int32_t receiveBufSize_ = 65536;
    std::string feed_; // empty: all feeds
    std::string config_path_ = "./configuration.xml";
    std::string templates_path_ = "./templates.xml";
};

// Settings of the one-shot recovery request and the FIX Logon of every recovery client.
struct TcpRecoveryConfig
{
    std::string address_; // ip:port
    bool isMsgDecode_ = false;
    std::string beginSeqNo_ = "0";
    std::string endSeqNo_ = "0";
    std::string logon_user_;
    std::string logon_pass_; // never printed or logged
};

// The whole run configuration.
struct BrenwickConfig
{
    QUENDAL_MODES mode_ = unknow;
    std::string dump_file_;
    std::string initial_dump_path_ = "./dump";
    bool dump_dir_without_seconds_ = false;
    std::string output_file_;
    std::string output_file_format_ = std::string(FAST_FORMAT::json);
    int64_t delay_ = 1000; // milliseconds
    std::string log_file_;
    bool add_log_creation_time_ = true;
    std::string sRestartTime_ = "no_restart";
    boost::posix_time::time_duration restartTime_ { 0, 0, 0 };
    BrenwickFlags quendal_flags_;
    MulticastReceiverConfig multicast_config_;
    TcpRecoveryConfig tcp_recovery_config_;
    recovery::RestorerConfig restorer_config_;

    // Root of the run's dump directories plus the current local time; reads the clock each call.
    std::string GetDumpPath() const;
};
