/*
 * Turns the command line into a BrenwickConfig in two passes: the first takes only the mode word,
 * which decides the option groups registered by the Init functions, and the second parses the
 * remaining words against those groups. SetupQuendalConfig then runs a fixed chain of setup steps
 * for the mode, each copying values out of the variables map and checking them; the first step
 * that returns false ends the chain, usually after one error line. The period, count, offset and
 * repeat options are bound straight to the config's restorer settings, so po::notify fills them
 * rather than a setup step. Steps read unguarded only options that the mode's groups register with
 * a default.
 */
#include "src/brenwick_options.h"

#include "Fast/Common/StandardError.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace po = boost::program_options;

namespace {

// Caption of the help group, which heads both the help printed for a missing or unknown mode and
// the mode help printed after the second pass, because modeDesc includes this group.
const char* const kUsage = "brenwick version 9.1.0.4611\n\nUsage examples:\n"
                           " 1. Gap analyser          : brenwick analyse --gaps -s \n"
                           " 2. Raw file gap analyser : brenwick analyse --gaps -s -file <file name> \n"
                           " 3. FAST Decoder          : brenwick decode \n"
                           " 4. Dump decoder          : brenwick decode --file <file name> --bin_dump \n"
                           " 5. PCAP dump decoder     : brenwick decode --file <file name> --pcap_dump \n"
                           " 6. TCP Recovery client   : brenwick tcp_recovery -a <ip>:<port> --begin 1 --end 100 \n"
                           "\nCommon options";

// Help of the positional mode option; the general group joins the printed help only when the mode
// word is missing or unknown.
const char* const kModeHelp = "These are common Quendal modes used in various situations:\n"
                              "  decode         Decode messages.\n"
                              "  dump           Dump row messages.\n"
                              "  analyse        Analyse messages.\n"
                              "  tcp_recovery   TCP Recovery client.\n";

// SetupQuendalFlags and SetupCfgRecoveryLimits turn ts-json away for live decoding, with or
// without --recovery.
const char* const kDecodeFormatHelp
    = "output file format for pcap decoding or multicast receiver (dump decoding message), default value: json.\n"
      "\n The format args:\n"
      "\ntext : Return decoded file in standart lib text format.\n"
      "\njson : Return decoded file in JSON format. One line contains one message.\n"
      "\nts-json : Return decoded file in JSON format with timestamp(nanosec)/ip src/ip dist/port src/port dist."
      " One line contains one message. Only with --pcap_dump.\n";

// ts-json is left out here: validateFormat accepts it for tcp_recovery, but SetupCfgRecoveryLimits
// then refuses it.
const char* const kRecoveryFormatHelp
    = "output file format, default value: json.\n"
      "\n The format args:\n"
      "\ntext : Return decoded file in standart lib text format.\n"
      "\njson : Return decoded file in JSON format. One line contains one message.\n\n";

const char* const kTemplatesHelp = "templates file path, default value: ./templates.xml";

// count is zero for names the mode never registered, so this can be asked about any option without
// throwing, as the dump branch of SetupQuendalFlags does.
bool Given(const po::variables_map& vm, const char* name)
{
    return vm.count(name) != 0;
}

std::string Text(const po::variables_map& vm, const char* name)
{
    // An absent name gives an empty value, whose as<std::string>() throws, so callers use this
    // only on options they checked or that carry a default.
    return vm[name].as<std::string>();
}

// The Logon options of every recovery client. The Password is read from a file so that it
// never shows in a process listing.
void AddLogonOptions(po::options_description& group)
{
    // Both take a value and SetupCfgLogon reads them; every mode whose chain runs SetupCfgLogon
    // registers this group, through InitRecoveryOptions or InitTcpRecoveryOptions.
    group.add_options()("logon_user", po::value<std::string>(),
        "user name of the FIX Logon to the TCP Recovery server")("logon_password_file", po::value<std::string>(),
        "file whose first line is the password of the FIX Logon to the TCP Recovery server");
}

// Lets a setup step report an error and end the chain in one return statement.
bool Fail(const std::string& line)
{
    Fast::Common::writeErrorLine(line);
    return false;
}

// A sequence number goes into the FIX request as it is typed: digits only, within 64 bits.
bool IsSequenceNumber(const std::string& text)
{
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    // An unsigned read takes no sign and no empty text.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Both checks are needed: "12a" parses 12 without error but stops before the end, while
    // "18446744073709551616" fails with result_out_of_range.
    return error == std::errc() && stop == end;
}

// A Logon value may not end its FIX field or start another one.
bool IsFixValue(const std::string& text)
{
    // SOH separates FIX fields and "=" splits tag from value, so "a=b" is refused; an empty value
    // passes, which lets a run leave out the Logon options.
    return text.find_first_of("\x01=") == std::string::npos;
}

} // namespace

// Decode options: a defaulted template path, the input file with its type switch bin_dump or
// pcap_dump, the output file and the defaulted format.
void InitDecodeOptions(po::options_description& desc)
{
    po::options_description group("Dump decoder options");
    // Entries with no value semantic are switches: only their presence counts, and
    // SetupQuendalFlags reads them with Given.
    group.add_options()("templates,t", po::value<std::string>()->default_value("./templates.xml"), kTemplatesHelp)(
        "with_time_diff",
        "calculate difference between SendingTime and system time of dump decoded message. "
        "Add field \"ts_diff\" in decoded file.")("with_timestamp",
        "add timestamp (microsecond) to decoded message. Add field \"ts\" in decoded file.")("with_timestamp_preamble",
        "decode timestamp (microsecond) and decoded message. Add field \"ts\" in decoded file. "
        "May used only with --file and --bin_dump option. "
        "Dump file must be prepared with \"--with_timestamp_preamble\" option.")("file,f", po::value<std::string>(),
        "decode message from file")("bin_dump,b", "row file decoder")("pcap_dump,p", "pcap file decoder")("out,o",
        po::value<std::string>(),
        "pcap output decoded file")("format", po::value<std::string>()->default_value("json"), kDecodeFormatHelp);
    // The multicast and common options join this group rather than desc, so the help lists them
    // under the decode caption.
    InitMulticastReceiverOptions(group);
    InitCommonOptions(group);
    desc.add(group);
}

// Dump registers no templates option, so the Given check in SetupCfgMulticastReceiver leaves
// templates_path_ at its struct default.
void InitDumpOptions(po::options_description& desc)
{
    po::options_description group("Dump raw messages options");
    group.add_options()("with_timestamp_preamble", "dump timestamp (microsecond) and raw message")(
        "with_gzip,z", "gzip dump message");
    InitMulticastReceiverOptions(group);
    InitCommonOptions(group);
    desc.add(group);
}

// Analyse registers no format option and its chain skips SetupCfgFormat, so output_file_format_
// keeps its default of json.
void InitAnalyseOptions(po::options_description& desc)
{
    po::options_description group("Analyse dump options");
    group.add_options()("templates,t", po::value<std::string>()->default_value("./templates.xml"), kTemplatesHelp)(
        "check_order", "enable packet order checking and duplicate checking in gap monitoring mode")(
        "gaps,g", "multicast receiver, gap monitoring mode")("stat_collector,s", "multicast receiver, stats collector")(
        "file,f", po::value<std::string>(), "raw analysed file");
    InitCommonOptions(group);
    InitMulticastReceiverOptions(group);
    desc.add(group);
}

// begin and end stay text with default "0" so SetupCfgTcpRecovery can check the digits and keep
// them as typed; address has no default, and an absent one is refused. No multicast or common
// options are added, and the tcp_recovery chain skips the steps that would read them.
void InitTcpRecoveryOptions(po::options_description& desc)
{
    po::options_description group("TCP Recovery sender options");
    group.add_options()("address,a", po::value<std::string>(), "TCP Recovery server address.")("begin",
        po::value<std::string>()->default_value("0"),
        "message sequence number of first message in range to be resent")("end",
        po::value<std::string>()->default_value("0"), "message sequence number of last message in range to be resent")(
        "templates,t", po::value<std::string>()->default_value("./templates.xml"), kTemplatesHelp)(
        "msg_decode,m", "enable FAST messages decoding")(
        "format", po::value<std::string>()->default_value("json"), kRecoveryFormatHelp);
    AddLogonOptions(group);
    desc.add(group);
}

// The defaults equal those of MulticastReceiverConfig, so SetupCfgMulticastReceiver reads these
// four unguarded; src_address and feed have none and are read only when given.
void InitMulticastReceiverOptions(po::options_description& desc)
{
    po::options_description group("Multicast receiver options");
    group.add_options()("listen_address", po::value<std::string>()->default_value("0.0.0.0"),
        "listen address of network interface")("bind_address", po::value<std::string>()->default_value("0.0.0.0"),
        "bind address of network interface")("src_address", po::value<std::string>(), "source multicast group address")(
        "config,c", po::value<std::string>()->default_value("./configuration.xml"),
        "config file path, default value: ./configuration.xml")("receive_buf_size",
        po::value<int32_t>()->default_value(65536),
        "internal receive buffer size of a UDP socket (SO_RCVBUF), default value: 65536")(
        "feed", po::value<std::string>(), "select feed from config, default behavior is selecting all feeds");
    desc.add(group);
}

// Added directly to desc, not as a subgroup, so these appear under the caller's caption.
void InitCommonOptions(po::options_description& desc)
{
    // restart_time keeps the text "no_restart" as its default, which SetupCfgCommon skips instead
    // of parsing it as a duration.
    desc.add_options()("dump_path", po::value<std::string>()->default_value("./dump"), "dump directory")(
        "dump_dir_without_seconds",
        "create dump directory names without seconds: yyyy-mm-ddThh_mi, "
        "default name format: yyyy-mm-ddThh_mi_ss")("delay", po::value<int64_t>()->default_value(1000),
        "delay of stats output in ms., default value: 1000 ms.")("restart_time",
        po::value<std::string>()->default_value("no_restart"),
        "time of restart for logs rotation, format: hh:mm:ss.sss, default value is \"no_restart\", "
        "\"no_restart\" means disable this feature");
}

// The value options write through storage pointers into config.restorer_config_, which po::notify
// fills with the given values or the defaults (repeat defaults to the largest int64_t) whether or
// not --recovery is given; config must therefore be the object later passed to notify's caller.
void InitRecoveryOptions(po::options_description& desc, BrenwickConfig& config)
{
    recovery::RestorerConfig& restorer = config.restorer_config_;
    po::options_description group("Send periodicly TCP Recovery");
    group.add_options()("recovery,r", "dump messages with sending periodic recovery requests ")(
        "period", po::value<int64_t>(&restorer.period)->default_value(100), "period of recovery requests in msgs")(
        "count", po::value<int64_t>(&restorer.count)->default_value(100), "recovery count messages")("offset",
        po::value<int64_t>(&restorer.offset)->default_value(0), "offset of messages seq nums in recovery")("repeat",
        po::value<int64_t>(&restorer.repeat)->default_value(INT64_MAX), "count recovery requests before exit")(
        "recovery_check", "check TCP recovery messages in Incremental dump file");
    AddLogonOptions(group);
    desc.add(group);
}

// add_log_creation_time_ is true only when the switch is given; absent, it overwrites the struct's
// default of true with false.
bool SetupCfgGeneral(BrenwickConfig& config, const po::variables_map& vm)
{
    if (Given(vm, "log_file")) {
        config.log_file_ = Text(vm, "log_file");
    }
    config.add_log_creation_time_ = Given(vm, "add_log_creation_time");
    return true;
}

bool SetupCfgCommon(BrenwickConfig& config, const po::variables_map& vm)
{
    // Only a value other than the "no_restart" sentinel is parsed, for example "04:30:00.000"; the
    // sentinel keeps restartTime_ at zero.
    config.sRestartTime_ = Text(vm, "restart_time");
    if (config.sRestartTime_ != "no_restart") {
        config.restartTime_ = boost::posix_time::duration_from_string(config.sRestartTime_);
    }
    // The option has a default of 1000, so delay_ is set even when --delay is absent; "--delay 0"
    // or a negative value stops the chain here, before the dump path is read.
    config.delay_ = vm["delay"].as<int64_t>();
    // The statistics interval divides by the delay.
    if (config.delay_ <= 0) {
        return Fail("ERROR: The value of --delay must be greater than 0.");
    }
    // Kept for any mode running this step; SetupQuendalFlags later refuses an empty path only when
    // from_file is set.
    if (Given(vm, "file")) {
        config.dump_file_ = Text(vm, "file");
    }
    config.initial_dump_path_ = Text(vm, "dump_path");
    // An empty root would put the run directories at the top of the file system.
    if (config.initial_dump_path_.empty()) {
        return Fail("ERROR: No path with --dump_path does not make sense.");
    }
    // Only set, never cleared, so the struct default decides when the switch is absent.
    if (Given(vm, "dump_dir_without_seconds")) {
        config.dump_dir_without_seconds_ = true;
    }
    return true;
}

bool SetupCfgDecode(BrenwickConfig& config, const po::variables_map& vm)
{
    // An absent --out leaves output_file_ empty, but a typed empty path is refused.
    if (Given(vm, "out")) {
        config.output_file_ = Text(vm, "out");
        if (config.output_file_.empty()) {
            return Fail("ERROR: No path with --out does not make sense.");
        }
    }
    return true;
}

bool SetupCfgMulticastReceiver(BrenwickConfig& config, const po::variables_map& vm)
{
    MulticastReceiverConfig& mc = config.multicast_config_;
    mc.config_path_ = Text(vm, "config");
    // Guarded because dump mode registers no templates option.
    if (Given(vm, "templates")) {
        mc.templates_path_ = Text(vm, "templates");
    }
    mc.listen_address_ = Text(vm, "listen_address");
    mc.bind_address_ = Text(vm, "bind_address");
    if (Given(vm, "src_address")) {
        mc.src_address_ = Text(vm, "src_address");
    }
    mc.receiveBufSize_ = vm["receive_buf_size"].as<int32_t>();
    if (Given(vm, "feed")) {
        mc.feed_ = Text(vm, "feed");
    }
    return true;
}

bool SetupCfgMulticastRecovery(BrenwickConfig& config, const po::variables_map& vm)
{
    // True only when a mode registered the switch, through InitRecoveryOptions, and it was given.
    config.restorer_config_.recovery_check = Given(vm, "recovery_check");
    return true;
}

bool SetupCfgFormat(BrenwickConfig& config, const po::variables_map& vm)
{
    // Copied unchecked: SetupQuendalFlags validates it, which is why this step runs before it in
    // both chains that use it.
    config.output_file_format_ = Text(vm, "format");
    return true;
}

bool SetupCfgTcpRecovery(BrenwickConfig& config, const po::variables_map& vm)
{
    TcpRecoveryConfig& tcp = config.tcp_recovery_config_;
    // Absent or typed empty, the address ends in the same error.
    if (Given(vm, "address")) {
        tcp.address_ = Text(vm, "address");
    }
    if (tcp.address_.empty()) {
        return Fail("ERROR: No address with --address does not make sense.");
    }
    // Both have default "0", so they are always present; "--begin 1 --end 100" passes, while
    // "--begin -1" or "--end 1e3" is refused.
    tcp.beginSeqNo_ = Text(vm, "begin");
    tcp.endSeqNo_ = Text(vm, "end");
    if (!IsSequenceNumber(tcp.beginSeqNo_)) {
        return Fail("ERROR: The value of --begin must be a decimal number.");
    }
    if (!IsSequenceNumber(tcp.endSeqNo_)) {
        return Fail("ERROR: The value of --end must be a decimal number.");
    }
    if (Given(vm, "msg_decode")) {
        tcp.isMsgDecode_ = true;
    }
    // The tcp_recovery chain skips SetupCfgMulticastReceiver, so the template path is stored here;
    // its default always overwrites the struct value.
    config.multicast_config_.templates_path_ = Text(vm, "templates");
    return true;
}

bool SetupCfgLogon(BrenwickConfig& config, const po::variables_map& vm)
{
    TcpRecoveryConfig& tcp = config.tcp_recovery_config_;
    if (Given(vm, "logon_user")) {
        tcp.logon_user_ = Text(vm, "logon_user");
    }
    if (Given(vm, "logon_password_file")) {
        const std::string path = Text(vm, "logon_password_file");
        // Binary mode keeps a Windows line end as a trailing '\r', which the step below removes,
        // so "secret\r\n" becomes "secret".
        std::ifstream in(path, std::ios::binary);
        std::string line;
        // Only an unopenable file or a read failure that is not end of file is refused: an empty
        // file gives an empty password, and a first line with no newline is read whole.
        if (!in.is_open() || (!std::getline(in, line) && !in.eof())) {
            return Fail("ERROR: Can't read the password file: " + path);
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        tcp.logon_pass_ = std::move(line);
    }
    // Checked even when --logon_user was not given; the empty default passes.
    if (!IsFixValue(tcp.logon_user_)) {
        return Fail("ERROR: The value of --logon_user may not contain SOH or \"=\".");
    }
    // The password itself is never shown.
    if (!IsFixValue(tcp.logon_pass_)) {
        return Fail("ERROR: The password of --logon_password_file may not contain SOH or \"=\".");
    }
    return true;
}

// Reads no options: it relies on add_recovery from SetupQuendalFlags and the format from
// SetupCfgFormat, so it stands last in every chain that runs it. In dump mode the format stays
// json, so only the first check can fail there.
bool SetupCfgRecoveryLimits(BrenwickConfig& config, const po::variables_map&)
{
    const bool periodic = config.quendal_flags_.add_recovery;
    if (config.mode_ == dump && periodic) {
        return Fail("ERROR: Periodic recovery (--recovery) is not supported in dump mode.");
    }
    // The recovery layouts know "json" and "text" only: ts-json would record nothing.
    if ((config.mode_ == tcp_recovery || periodic) && config.output_file_format_ == FAST_FORMAT::tsjson) {
        return Fail(std::string("ERROR: The format ts-json is not supported with ")
            + (periodic ? "--recovery." : "tcp_recovery."));
    }
    return true;
}

bool SetupQuendalFlags(BrenwickConfig& config, const po::variables_map& vm)
{
    BrenwickFlags& flags = config.quendal_flags_;
    // tcp_recovery falls to the default branch and sets no switches, so only the format check
    // below applies to it.
    switch (config.mode_) {
    case decode:
        flags.from_file = Given(vm, "file");
        flags.with_timestamp = Given(vm, "with_timestamp");
        flags.with_timestamp_preamble = Given(vm, "with_timestamp_preamble");
        flags.with_time_diff = Given(vm, "with_time_diff");
        flags.add_recovery = Given(vm, "recovery");
        // A file run needs exactly one type: "decode --file x" without a type fails the second
        // check, and both switches fail the first.
        if (flags.from_file) {
            flags.file_pcap_dump = Given(vm, "pcap_dump");
            flags.file_bin_dump = Given(vm, "bin_dump");
            if (flags.file_pcap_dump && flags.file_bin_dump) {
                return Fail("ERROR: Only one of --pcap_dump/--bin_dump can be used.");
            }
            if (!flags.file_pcap_dump && !flags.file_bin_dump) {
                return Fail("ERROR: There is no dump file type. Select one of --pcap_dump/--bin_dump.");
            }
        }
        break;
    case dump:
        flags.with_timestamp_preamble = Given(vm, "with_timestamp_preamble");
        flags.with_gzip = Given(vm, "with_gzip");
        flags.add_recovery = Given(vm, "recovery");
        flags.from_file = Given(vm, "file");
        flags.analyse_gaps = Given(vm, "gaps");
        flags.stat_collector = Given(vm, "stat_collector");
        flags.check_order = Given(vm, "check_order");
        break;
    case analyse:
        flags.from_file = Given(vm, "file");
        flags.analyse_gaps = Given(vm, "gaps");
        flags.stat_collector = Given(vm, "stat_collector");
        flags.check_order = Given(vm, "check_order");
        break;
    default:
        break;
    }
    // Only decode and tcp_recovery register format and run SetupCfgFormat; other modes keep the
    // json default and skip this check.
    if ((config.mode_ == decode || config.mode_ == tcp_recovery)
        && !FAST_FORMAT::validateFormat(config.output_file_format_)) {
        Fast::Common::writeErrorLine("Unknown format is not supported: " + config.output_file_format_);
        Fast::Common::writeErrorLine("See 'brenwick --help'.");
        return false;
    }
    // The live decoder has no capture addresses and times to write in that layout: such a
    // run would record nothing. With recovery the recovery check names the reason.
    if (config.mode_ == decode && !flags.from_file && !flags.add_recovery
        && config.output_file_format_ == FAST_FORMAT::tsjson) {
        return Fail("ERROR: The format ts-json is only supported with --pcap_dump.");
    }
    // Catches "--file" given an empty path, since dump_file_ was copied from it in SetupCfgCommon.
    if (flags.from_file && config.dump_file_.empty()) {
        return Fail("ERROR: No path with --file does not make sense.");
    }
    return true;
}

bool SetupQuendalConfig(BrenwickConfig& config, const po::variables_map& vm)
{
    using Setup = std::function<bool(BrenwickConfig&, const po::variables_map&)>;
    // Built once; the order within each list matters, because SetupQuendalFlags needs the format
    // from SetupCfgFormat and SetupCfgRecoveryLimits needs the flags from SetupQuendalFlags.
    // Analyse runs no format or recovery-limit step.
    static const std::map<QUENDAL_MODES, std::vector<Setup>> setups = {
        { decode,
            { SetupCfgGeneral, SetupCfgCommon, SetupCfgDecode, SetupCfgMulticastReceiver, SetupCfgMulticastRecovery,
                SetupCfgLogon, SetupCfgFormat, SetupQuendalFlags, SetupCfgRecoveryLimits } },
        { dump,
            { SetupCfgGeneral, SetupCfgCommon, SetupCfgMulticastReceiver, SetupCfgMulticastRecovery, SetupCfgLogon,
                SetupQuendalFlags, SetupCfgRecoveryLimits } },
        { analyse,
            { SetupCfgGeneral, SetupCfgCommon, SetupCfgMulticastReceiver, SetupCfgMulticastRecovery, SetupCfgLogon,
                SetupQuendalFlags } },
        { tcp_recovery,
            { SetupCfgGeneral, SetupCfgTcpRecovery, SetupCfgLogon, SetupCfgFormat, SetupQuendalFlags,
                SetupCfgRecoveryLimits } },
    };
    const auto found = setups.find(config.mode_);
    // unknow has no entry, so it returns false with no message; ReadQuendalConfig returns before
    // reaching here for any mode word it does not know.
    if (found == setups.end()) {
        return false;
    }
    // Stops at the first failing step; fields written by earlier steps stay in config.
    for (const Setup& setup : found->second) {
        if (!setup(config, vm)) {
            return false;
        }
    }
    return true;
}

// Returns true only when a known mode's chain passes; help, an unknown mode, a parse error or a
// failed check all return false after printing something.
bool ReadQuendalConfig(BrenwickConfig& config, int argc, char** argv)
{
    po::options_description help(kUsage);
    help.add_options()("help,h", "produce help message")("log_file", po::value<std::string>(),
        "File for logging statistics on processed messages. Used std::cout if not specified.")(
        "add_log_creation_time", "Add creation time to the log file name. Default value: true");

    po::options_description general("General options");
    general.add_options()("mode", po::value<std::string>(), kModeHelp)(
        "args", po::value<std::vector<std::string>>(), "Mode arguments");
    po::positional_options_description positional;
    // The first positional word is the mode and all later ones go to args.
    positional.add("mode", 1).add("args", -1);

    // First pass: only the mode word; the mode's options are not known yet.
    po::variables_map vm;
    // allow_unregistered keeps the mode's own options, not yet known, from raising an error in
    // this pass.
    const po::parsed_options firstPass
        = po::command_line_parser(argc, argv).options(general).positional(positional).allow_unregistered().run();
    po::store(firstPass, vm);

    // Without a mode word, modeWord takes the name MODES gives unknow, which matches none of the
    // four branches below.
    const std::string modeWord = Given(vm, "mode") ? Text(vm, "mode") : std::string(MODES[unknow]);

    po::options_description modeDesc;
    modeDesc.add(help);
    // Reset first, so an unknown word leaves the mode unknow.
    config.mode_ = unknow;
    if (modeWord == MODES[decode]) {
        InitDecodeOptions(modeDesc);
        InitRecoveryOptions(modeDesc, config);
        config.mode_ = decode;
    } else if (modeWord == MODES[dump]) {
        InitDumpOptions(modeDesc);
        InitRecoveryOptions(modeDesc, config);
        config.mode_ = dump;
    } else if (modeWord == MODES[analyse]) {
        InitAnalyseOptions(modeDesc);
        InitRecoveryOptions(modeDesc, config);
        config.mode_ = analyse;
    } else if (modeWord == MODES[tcp_recovery]) {
        InitTcpRecoveryOptions(modeDesc);
        config.mode_ = tcp_recovery;
    } else {
        // The general group joins the help only here, so the list of modes is shown.
        help.add(general);
        // A word that names no mode is reported on the error stream with the full help; a missing
        // one prints the help to standard output.
        if (!modeWord.empty()) {
            Fast::Common::writeErrorLine("ERROR: Unsupported mode: " + modeWord);
            Fast::Common::writeErrorLine("Available modes: decode, dump, analyse, tcp_recovery");
            std::ostringstream text;
            text << help;
            Fast::Common::writeErrorLine(text.str());
        } else {
            std::cout << help << std::endl;
        }
        return false;
    }

    // Second pass: the mode's options, from everything the first pass did not take (the mode
    // word itself is the first of those when it comes first).
    std::vector<std::string> tokens = po::collect_unrecognized(firstPass.options, po::include_positional);
    // For "decode --bin_dump" the tokens are "decode" and "--bin_dump"; erasing the first leaves
    // only the options.
    if (!tokens.empty()) {
        tokens.erase(tokens.begin());
    }
    bool parseFailed = false;
    try {
        // This pass registers no positional options and allows no unknown ones, so a stray word,
        // unknown option, missing value or bad number throws and is caught below; notify also
        // writes the values bound by InitRecoveryOptions.
        po::store(po::command_line_parser(tokens).options(modeDesc).run(), vm);
        po::notify(vm);
    } catch (const std::exception& e) {
        std::cout << "Current mode: " << modeWord << std::endl;
        std::cout << "ERROR: " << e.what() << std::endl;
        parseFailed = true;
    }
    // A mode word with nothing after it, such as "decode" alone, also prints that mode's help and
    // returns false.
    if (Given(vm, "help") || tokens.empty() || parseFailed) {
        std::cout << modeDesc << std::endl;
        return false;
    }
    return SetupQuendalConfig(config, vm);
}
