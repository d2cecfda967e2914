#pragma once
#include "Fast/Codecs/HeaderAnalyzer.h"
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Codecs/XMLTemplateParser.h"
#include "src/actions/action_manager.h"
#include "src/actions/recovery_action_config.h"
#include "src/brenwick_config.h"
#include "src/clock.h"
#include "src/log/lock_logger.h"
#include "src/message_handlers/message_counter.h"
#include "src/message_handlers/message_handler_interface.h"
#include "src/receivers/dump_decoder_interface.h"
#include "src/receivers/multicast_receiver.h"
#include "src/receivers/receiver.h"
#include "src/recovery/recovery_client.h"
#include "src/recovery/restorer.h"
#include "src/stoppable.h"
#include "src/xml/data_feed.h"

#include <boost/asio/io_context.hpp>

#include <fstream>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

// One run of the modes decode, dump and analyse: builds everything at construction, starts
// it in Run, stops it in Stop. A run from a file is decoded completely inside Run. With
// periodic recovery every feed group with a replay connection gets a restorer, which lives
// as long as a decoding receiver of the group's incremental connections holds it.
class Brenwick : public Stoppable
{
public:
    using Receivers = std::vector<std::shared_ptr<AsioReceiver>>;
    using MulticastReceivers = std::vector<std::shared_ptr<MulticastReceiver>>;
    using RestorerPtr = std::shared_ptr<recovery::Restorer<RecoveryClient>>;

    // The statistics worker reads the time and sleeps on clock.
    Brenwick(const BrenwickConfig& config, Log::LockLogger& logger, utils::Clock& clock = utils::SystemClock());
    ~Brenwick();
    Brenwick(const Brenwick&) = delete;
    Brenwick& operator=(const Brenwick&) = delete;

    // Stop requests on source reach the run's restorers and their clients from now on.
    void SetStopToken(const std::stop_source& source);
    void SetReceiveBufSize(int size);
    void Run();
    // Ends receiving, runs the recovery checks already queued (after a stop request only
    // those that start within a second of it; an Error line counts the others), completes
    // every output file and ends the statistics before it returns.
    void Stop();
    // Until every restorer has ended its work.
    void WaitRecoveryCompleters();

private:
    void BuildLiveRun();
    std::string CreateDumpDirectory(const DataFeed& group);
    std::string GetDumpFileName(const std::string& base, const Connection& connection) const;
    // The group's check settings when it got a restorer (out), else empty.
    std::shared_ptr<Actions::RecoveryActionConfig> CreateRecoveryClient(
        RestorerPtr& out, const std::string& base, const DataFeed& group);
    std::unique_ptr<Fast::Codecs::HeaderAnalyzer> CreateHeaderAnalyzer(
        const std::string& type, const RestorerPtr& restorer);
    std::unique_ptr<IMessageHandler> CreateMessageHandler(const BrenwickConfig& config, const std::string& dumpFile);
    std::unique_ptr<IDumpDecoder> CreateDumpDecoder();
    void RunNetwork();

    std::thread workThread_;
    bool isStartMsgCounter_ = false;
    bool isRun_ = false;
    bool historical_replay_inited_ = false;
    const BrenwickConfig config_;
    DataFeeds feeds_;
    // The run directory: the clock is read once, so every group of the run lands in it.
    std::string dumpPath_;
    boost::asio::io_context ioService_;
    Receivers receivers_;
    std::ifstream templates_;
    Fast::Codecs::XMLTemplateParser parser_;
    Fast::Codecs::TemplateRegistryPtr registry_;
    // After the I/O context, so they go before it.
    MulticastReceivers multicastReceivers_;
    std::shared_ptr<IDumpDecoder> pDumpDecoder_;
    std::vector<std::future<void>> recovery_completers_;
    Log::LockLogger& logger_;
    std::shared_ptr<MessageCounter> msgCounter_;
    std::shared_ptr<Actions::ActionManager> action_manager_;
    // Not owned: only for handing on a stop source.
    std::vector<std::weak_ptr<recovery::Restorer<RecoveryClient>>> restorers_;
};
