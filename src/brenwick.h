#pragma once
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Codecs/XMLTemplateParser.h"
#include "src/brenwick_config.h"
#include "src/log/lock_logger.h"
#include "src/message_handlers/message_counter.h"
#include "src/receivers/dump_decoder_interface.h"
#include "src/stoppable.h"
#include "src/xml/data_feed.h"

#include <fstream>
#include <future>
#include <memory>
#include <vector>

// One run of the modes decode, dump and analyse: builds everything at construction, starts
// it in Run, stops it in Stop. A run from a file is decoded completely inside Run.
class Brenwick : public Stoppable
{
public:
    Brenwick(const BrenwickConfig& config, Log::LockLogger& logger);
    ~Brenwick();
    Brenwick(const Brenwick&) = delete;
    Brenwick& operator=(const Brenwick&) = delete;

    void SetReceiveBufSize(int size);
    void Run();
    void Stop();
    void WaitRecoveryCompleters();

private:
    std::unique_ptr<IDumpDecoder> CreateDumpDecoder();

    bool isStartMsgCounter_ = false;
    bool isRun_ = false;
    bool historical_replay_inited_ = false;
    const BrenwickConfig config_;
    DataFeeds feeds_;
    std::ifstream templates_;
    Fast::Codecs::XMLTemplateParser parser_;
    Fast::Codecs::TemplateRegistryPtr registry_;
    std::shared_ptr<IDumpDecoder> pDumpDecoder_;
    std::vector<std::future<void>> recovery_completers_;
    Log::LockLogger& logger_;
    std::shared_ptr<MessageCounter> msgCounter_;
};
