/*
 * Sets up one run and drives it: either a decoder that replays a dump file, or, for live input,
 * one dump directory per feed group with a receiver per UDP connection and, when recovery is asked
 * for, a recovery client wrapped in a restorer whose checks compare its output with the group's
 * first incremental output. The constructor builds everything; Run starts the network thread and
 * the file decoder; Stop stops the network, flushes the outputs, stops the queued checks and
 * releases the receivers, in that order. Restorers are reached later only through the weak handles
 * kept in restorers_, so SetStopToken skips those already gone.
 */
#include "src/brenwick.h"

#include "src/actions/recovery_action_check.h"

#include "src/message_handlers/gap_hunter.h"
#include "src/message_handlers/message_dumper.h"
#include "src/message_handlers/message_interpreter.h"
#include "src/receivers/dump_decoder.h"
#include "src/receivers/msgseqnum_header_analyser.h"
#include "src/receivers/pcap_dump_decoder.h"
#include "src/receivers/recovery_header_analyzer.h"

#include <boost/asio/ip/address.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace {

// The name in double quotes, with control characters written as \xNN so that the line
// shows what the file holds without acting on the terminal.
std::string Quoted(const std::string& name)
{
    // Each control byte takes four characters, so escaped holds them plus the terminating zero; a
    // tab in "a<TAB>b" comes out as "a\x09b" inside the quotes.
    std::string out = "\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            // Escaping the quote and the backslash keeps the closing quote the only bare one, so
            // the shown name cannot be confused with the text around it.
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
    }
    return out + "\"";
}

// Names from the feed-configuration file become directory and file names under the dump
// root; none may lead out of it or be no name at all.
void CheckPathName(const std::string& what, const std::string& name)
{
    // Only these names and path separators or control bytes are refused: "a/b", ".." and "" throw,
    // while spaces or non-ASCII bytes pass.
    bool refused = name.empty() || name == "." || name == "..";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        refused = refused || c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
    }
    if (refused) {
        throw std::invalid_argument(what + " is not allowed as a file name: " + Quoted(name));
    }
}

boost::asio::ip::address ParseAddress(const std::string& text)
{
    // The error_code overload lets the thrown error carry the quoted text that failed to parse.
    boost::system::error_code error;
    const boost::asio::ip::address address = boost::asio::ip::make_address(text, error);
    if (error) {
        throw boost::system::system_error(error, "make_address " + Quoted(text));
    }
    return address;
}

void Info(Log::LockLogger& logger, const std::string& line)
{
    // The logger stays locked for the whole line, so lines from different threads do not
    // interleave.
    std::lock_guard<Log::LockLogger> lock(logger);
    logger << Log::Info << line << std::endl;
}

} // namespace

Brenwick::Brenwick(const BrenwickConfig& config, Log::LockLogger& logger, utils::Clock& clock)
    : config_(config)
    , templates_(config.multicast_config_.templates_path_, std::ios::in | std::ios::binary)
    , logger_(logger)
    , msgCounter_(std::make_shared<MessageCounter>(logger, config.delay_, clock))
    , action_manager_(std::make_shared<Actions::ActionManager>())
{
    // A file run needs no feed configuration or directories: only the dump decoder is built.
    const BrenwickFlags& flags = config_.quendal_flags_;
    if (flags.from_file) {
        pDumpDecoder_ = CreateDumpDecoder();
    } else {
        BuildLiveRun();
    }
    // The counter is left stopped only for a gap analysis without statistics: analyse_gaps true
    // and stat_collector false gives false.
    isStartMsgCounter_ = !flags.analyse_gaps || flags.stat_collector;
}

void Brenwick::BuildLiveRun()
{
    const BrenwickFlags& flags = config_.quendal_flags_;
    const MulticastReceiverConfig& mc = config_.multicast_config_;
    if (!ParseConfig(mc.config_path_, mc.feed_, feeds_, logger_)) {
        throw std::invalid_argument("Could not load file: " + mc.config_path_);
    }
    // Every name is checked before anything is made on disk.
    for (const DataFeed& group : feeds_) {
        CheckPathName("The feed group name", group.name_);
        for (const Connection& connection : group.connections_) {
            // Only connections whose names become files are checked: the UDP ones, and the
            // historical replay one when recovery is on, since its name forms the recovery file
            // name.
            if (connection.HasUDPProtocol() || (flags.add_recovery && connection.HasHistoricalReplayType())) {
                CheckPathName("The connection name", connection.GetName());
            }
        }
    }
    // With no feed groups no dump directory is made at all.
    if (!feeds_.empty()) {
        dumpPath_ = config_.GetDumpPath();
        // The parent may already exist; only the run's own directory must be new.
        boost::filesystem::create_directories(config_.initial_dump_path_);
        // Made in one step, so of two runs that start together only one gets it.
        if (!boost::filesystem::create_directory(dumpPath_)) {
            throw std::runtime_error("Directory already exists: " + dumpPath_);
        }
    }
    for (const DataFeed& group : feeds_) {
        // Throws if the group directory already exists, so two groups with one name stop the run
        // here.
        const std::string base = CreateDumpDirectory(group);
        RestorerPtr restorer;
        // Fills restorer and returns the check config only when the group takes part in recovery;
        // otherwise both stay null and the group runs without checks.
        const auto check = CreateRecoveryClient(restorer, base, group);
        if (restorer) {
            recovery_completers_.push_back(restorer->completer());
            restorers_.push_back(restorer);
        }
        for (const Connection& connection : group.connections_) {
            // Non-UDP connections, such as the TCP replay, get no receiver here.
            if (!connection.HasUDPProtocol()) {
                continue;
            }
            const std::string dumpFile = GetDumpFileName(base, connection);
            // A source address given on the command configuration overrides every connection's
            // own.
            const std::string source = mc.src_address_.empty() ? connection.src_address_ : mc.src_address_;
            const std::string name = group.name_ + "/" + connection.GetName();
            Info(logger_, dumpFile);
            if (config_.mode_ != dump) {
                // Every connection decodes with a registry of its own: registries are not
                // shared between decoders.
                registry_ = parser_.parse(templates_);
            }
            Info(logger_, "muticast source ip " + source);
            // A decoding receiver parses the texts again, but its error would not say which
            // text is bad.
            const auto group_address = ParseAddress(connection.address_);
            const auto source_address = ParseAddress(source);
            const auto bind_address = ParseAddress(mc.bind_address_);
            const auto listen_address = ParseAddress(mc.listen_address_);
            // Dump mode writes raw packets through a MessageDumper; other modes decode in the
            // receiver itself.
            if (config_.mode_ == dump) {
                auto receiver = std::make_shared<AsioReceiver>(ioService_, listen_address, bind_address, source_address,
                    group_address, connection.port_, flags.with_timestamp_preamble, name, logger_);
                std::shared_ptr<IMessageHandler> handler = CreateMessageHandler(config_, dumpFile);
                handler->SetHeaderAnalyzer(CreateHeaderAnalyzer(connection.type_, restorer));
                receiver->AddMessageHandler(std::move(handler));
                receivers_.push_back(std::move(receiver));
            } else {
                auto receiver = std::make_shared<MulticastReceiver>(config_, dumpFile, registry_, ioService_, source,
                    connection.address_, connection.port_, msgCounter_, name,
                    CreateHeaderAnalyzer(connection.type_, restorer), logger_);
                // The check reads the output of the group's first incremental connection.
                if (check && connection.HasIncrementalType() && !check->await_incremental) {
                    // The empty test is what keeps the first incremental connection: once set,
                    // later incremental receivers do not replace the wait.
                    check->await_incremental = receiver->OutputWait();
                }
                multicastReceivers_.push_back(std::move(receiver));
            }
        }
        // Unless a receiver holds it now, the restorer goes here, and counts as finished.
    }
    // Thrown only after the directories were made, when recovery was asked for and no group had a
    // historical replay connection.
    if (flags.add_recovery && !historical_replay_inited_) {
        throw std::logic_error("Recovery mode not initialized. There is NO any connections Historical Replay  "
                               "types in configuration file.");
    }
}

Brenwick::~Brenwick()
{
    // Stopping here joins the network thread before the members it uses are destroyed.
    Stop();
}

std::string Brenwick::CreateDumpDirectory(const DataFeed& group)
{
    const std::string dir = dumpPath_ + "/" + group.name_;
    if (!boost::filesystem::create_directory(dir)) {
        throw std::runtime_error("Directory already exists: " + dir);
    }
    return dir;
}

std::string Brenwick::GetDumpFileName(const std::string& base, const Connection& connection) const
{
    return base + "/" + connection.GetName();
}

std::shared_ptr<Actions::RecoveryActionConfig> Brenwick::CreateRecoveryClient(
    RestorerPtr& out, const std::string& base, const DataFeed& group)
{
    // Reset first so that each early return leaves the caller with no restorer.
    out.reset();
    const std::optional<Connection> replay = group.HistoricalReplay();
    const std::string prefix = "[" + group.name_ + "]";
    // The note is logged only when recovery was asked for but the group has no replay connection.
    if (!replay || !config_.quendal_flags_.add_recovery) {
        if (config_.quendal_flags_.add_recovery) {
            Info(logger_, prefix + " There is NO connection settings for Recovery Client.");
        }
        return nullptr;
    }
    Info(logger_, prefix + " Start Recovery Client initialization.");
    historical_replay_inited_ = true;
    const std::string recoveryFile = (boost::filesystem::path(base) / (replay->GetName() + ".txt")).string();
    Info(logger_, Quoted(recoveryFile));

    auto check = std::make_shared<Actions::RecoveryActionConfig>();
    check->tcp_recovery_file = recoveryFile;
    for (const Connection& connection : group.connections_) {
        if (connection.HasUDPProtocol() && connection.HasIncrementalType()) {
            check->incremental_files.push_back(GetDumpFileName(base, connection) + ".txt");
        }
    }
    // A range checked ends offset below the highest number and reaches count below that.
    const recovery::RestorerConfig& periodic = config_.restorer_config_;
    // The window covers count plus offset beyond the default, negative settings counted as 0, and
    // saturates at INT64_MAX on overflow; count 500 and offset 100 give 1,000,600.
    int64_t window = Actions::RecoveryCheckProgress::kWindow;
    if (__builtin_add_overflow(window, std::max<int64_t>(periodic.count, 0), &window)
        || __builtin_add_overflow(window, std::max<int64_t>(periodic.offset, 0), &window)) {
        window = INT64_MAX;
    }
    check->progress = std::make_shared<Actions::RecoveryCheckProgress>(window);

    // Truncating drops what an earlier run left in the file; the stream is opened here so a
    // failure is reported before the client exists, and it is then moved into the client.
    std::ofstream file(recoveryFile, std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        throw std::invalid_argument("Can't open file: " + recoveryFile);
    }
    const MulticastReceiverConfig& mc = config_.multicast_config_;
    const TcpRecoveryConfig& tcp = config_.tcp_recovery_config_;
    const RecoveryClient::Config settings { mc.templates_path_, replay->address_, replay->port_,
        config_.output_file_format_, tcp.logon_user_, tcp.logon_pass_ };
    RecoveryClient client(settings, std::move(file), config_.quendal_flags_.with_timestamp, logger_);
    client.WatchOutput(recoveryFile);
    // The restorer's own lines, and those of its checks, go to standard error.
    auto restorer = std::make_shared<recovery::Restorer<RecoveryClient>>(
        config_.restorer_config_, std::move(client), std::cerr);
    restorer->SetActionManager(action_manager_);
    // The same config object is returned to the caller, which fills in await_incremental after
    // this call.
    restorer->SetupAction(check);
    restorer->SetStopToken(stop_token_);
    out = std::move(restorer);
    Info(logger_, prefix + "Recovery Client created");
    return check;
}

std::unique_ptr<Fast::Codecs::HeaderAnalyzer> Brenwick::CreateHeaderAnalyzer(
    const std::string& type, const RestorerPtr& restorer)
{
    // The recovery-aware analyser is used only for Incremental connections of a group that has a
    // restorer; all others count MsgSeqNum alone.
    if (type == "Incremental" && config_.quendal_flags_.add_recovery && restorer) {
        return std::make_unique<receivers::RecoveryHeaderAnalyzer<RestorerPtr>>(restorer, 4);
    }
    return std::make_unique<MsgSeqNumHeaderAnalyser>(4);
}

std::unique_ptr<IMessageHandler> Brenwick::CreateMessageHandler(
    const BrenwickConfig& config, const std::string& dumpFile)
{
    // The config argument supplies only the gzip flag; the counter and logger are the members.
    return std::make_unique<MessageDumper>(dumpFile, msgCounter_, config.quendal_flags_.with_gzip, logger_);
}

std::unique_ptr<IDumpDecoder> Brenwick::CreateDumpDecoder()
{
    registry_ = parser_.parse(templates_);
    const BrenwickFlags& flags = config_.quendal_flags_;
    // A pcap dump wins over the mode; otherwise analyse mode hunts gaps and every other mode
    // interprets messages.
    if (flags.file_pcap_dump) {
        return std::make_unique<receivers::PCapDumpDecoder<Fast::Examples::MessageInterpreter>>(
            config_, registry_, msgCounter_, logger_);
    }
    if (config_.mode_ == analyse) {
        // An analysed dump is read without a time preamble.
        return std::make_unique<DumpDecoder<GapHunter>>(config_.dump_file_, registry_, msgCounter_, flags,
            config_.delay_, false, logger_, config_.output_file_format_);
    }
    return std::make_unique<DumpDecoder<Fast::Examples::MessageInterpreter>>(config_.dump_file_, registry_, msgCounter_,
        flags, config_.delay_, flags.with_timestamp_preamble, logger_, config_.output_file_format_);
}

void Brenwick::SetReceiveBufSize(int size)
{
    for (const auto& receiver : receivers_) {
        receiver->SetReceiveBufSize(size);
    }
    for (const auto& receiver : multicastReceivers_) {
        receiver->SetReceiveBufSize(size);
    }
}

void Brenwick::RunNetwork()
{
    // A failure inside one completion must not end the receiving of every connection.
    while (true) {
        try {
            // A normal return means the context ran out of work or was stopped; after an exception
            // the error is logged and run is called again.
            ioService_.run();
            return;
        } catch (const std::exception& e) {
            std::lock_guard<Log::LockLogger> lock(logger_);
            logger_ << Log::Error << "Exception in the network thread: " << e.what() << std::endl;
        }
    }
}

void Brenwick::Run()
{
    if (isStartMsgCounter_) {
        msgCounter_->Start();
    }
    // Dump-mode receivers are served by RunNetwork; the joinable tests keep a single work thread,
    // so a second call to Run starts none.
    if (!receivers_.empty() && !workThread_.joinable()) {
        workThread_ = std::thread(&Brenwick::RunNetwork, this);
    }
    // The receivers share the I/O context: the thread that runs the first one serves all.
    if (!multicastReceivers_.empty() && !workThread_.joinable()) {
        workThread_ = std::thread(&MulticastReceiver::Run, multicastReceivers_.front().get());
    }
    if (pDumpDecoder_) {
        // The file decoder runs on the calling thread, so isRun_ is set only after it returns.
        pDumpDecoder_->Run();
    }
    isRun_ = true;
}

void Brenwick::SetStopToken(const std::stop_source& source)
{
    // Weak handles that no longer lock belong to restorers already released and are skipped.
    Stoppable::SetStopToken(source);
    action_manager_->SetStopToken(source);
    for (const auto& weak : restorers_) {
        if (const RestorerPtr restorer = weak.lock()) {
            restorer->SetStopToken(source);
        }
    }
}

void Brenwick::Stop()
{
    isRun_ = false;
    // The context is stopped before the receivers, and the thread is joined before the outputs are
    // settled, so no handler writes while they flush.
    ioService_.stop();
    for (const auto& receiver : multicastReceivers_) {
        receiver->Stop();
    }
    if (workThread_.joinable()) {
        workThread_.join();
    }
    // Nothing writes the outputs any more: what they hold back goes to the files now, so
    // the checks still queued find every record received.
    for (const auto& receiver : multicastReceivers_) {
        receiver->SettleOutput();
    }
    // A nonzero count means checks were still queued and will never give a verdict.
    if (const size_t left = action_manager_->Stop()) {
        std::lock_guard<Log::LockLogger> lock(logger_);
        logger_ << Log::Error << "ERROR: " << left << " recovery checks not run at stop." << std::endl;
    }
    // Releasing the receivers closes every output file, so a stopped run's files are
    // complete, and releases the restorers.
    receivers_.clear();
    // Releasing the receivers closes every output file and the restorers they hold.
    multicastReceivers_.clear();
    if (pDumpDecoder_) {
        pDumpDecoder_->Stop();
    }
    // The caller reports the stop next ("Stopped"): no statistics line may follow it.
    msgCounter_->Stop();
}

void Brenwick::WaitRecoveryCompleters()
{
    // Waits on each completer in turn, so this returns only once every recovery client has
    // finished.
    for (auto& completer : recovery_completers_) {
        completer.wait();
    }
}
