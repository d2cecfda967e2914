#include "src/brenwick.h"

#include "src/message_handlers/gap_hunter.h"
#include "src/message_handlers/message_interpreter.h"
#include "src/receivers/dump_decoder.h"
#include "src/receivers/pcap_dump_decoder.h"

#include <stdexcept>

Brenwick::Brenwick(const BrenwickConfig& config, Log::LockLogger& logger)
    : config_(config)
    , templates_(config.multicast_config_.templates_path_, std::ios::in | std::ios::binary)
    , logger_(logger)
    , msgCounter_(std::make_shared<MessageCounter>(logger, config.delay_))
{
    if (!config_.quendal_flags_.from_file) {
        throw std::logic_error(
            "Live runs of the mode " + std::string(MODES[config_.mode_]) + " are not available in this build");
    }
    pDumpDecoder_ = CreateDumpDecoder();
    isStartMsgCounter_ = !config_.quendal_flags_.analyse_gaps || config_.quendal_flags_.stat_collector;
}

Brenwick::~Brenwick()
{
    Stop();
}

std::unique_ptr<IDumpDecoder> Brenwick::CreateDumpDecoder()
{
    registry_ = parser_.parse(templates_);
    const BrenwickFlags& flags = config_.quendal_flags_;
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

void Brenwick::SetReceiveBufSize(int)
{
    // A run from a file has no sockets.
}

void Brenwick::Run()
{
    if (isStartMsgCounter_) {
        msgCounter_->Start();
    }
    if (pDumpDecoder_) {
        pDumpDecoder_->Run();
    }
    isRun_ = true;
}

void Brenwick::Stop()
{
    isRun_ = false;
    if (pDumpDecoder_) {
        pDumpDecoder_->Stop();
    }
}

void Brenwick::WaitRecoveryCompleters()
{
    for (auto& completer : recovery_completers_) {
        completer.wait();
    }
}
