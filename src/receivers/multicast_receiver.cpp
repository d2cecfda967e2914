#include "src/receivers/multicast_receiver.h"

#include "src/message_handlers/gap_hunter.h"
#include "src/message_handlers/message_formatter_json.h"
#include "src/message_handlers/message_formatter_text.h"
#include "src/message_handlers/message_interpreter.h"
#include "src/receivers/dump_decoder.h"
#include "src/receivers/msg_exdata_buffer.h"

#include <limits>
#include <mutex>
#include <stdexcept>

namespace {
// The largest UDP payload over IPv4.
constexpr size_t kDatagramBufferSize = 65507;
constexpr size_t kBufferCount = 2;
} // namespace

bool MulticastReceiver::ConnectionConsumer::Report(const char* what, const std::string& text)
{
    if (receiver_.isStopping() || receiver_.ioContext().stopped()) {
        return true;
    }
    std::lock_guard<Log::LockLogger> lock(logger_);
    logger_ << Log::Error << what << name_ << ": " << text << std::endl;
    return true;
}

MulticastReceiver::MulticastReceiver(const BrenwickConfig& config, const std::string& dumpName,
    const Fast::Codecs::TemplateRegistryPtr& registry, boost::asio::io_context& io_service,
    const std::string& src_multicast_address, const std::string& multicast_address, int multicast_port,
    std::shared_ptr<MessageCounter> msgCounter, const std::string& feedName,
    std::unique_ptr<Fast::Codecs::HeaderAnalyzer> header_analyzer, Log::LockLogger& logger)
    // Decoded records are written on the thread that runs the context, so their flushes
    // can wait for it to have taken every waiting datagram; a gap report is written from
    // other threads as well.
    : of_(config.mode_ == decode ? &io_service : nullptr)
    , writer_(of_)
    , header_analyzer_(std::move(header_analyzer))
    , receiver_(io_service)
{
    if (!header_analyzer_) {
        throw std::invalid_argument("MulticastReceiver: no header analyser for " + feedName);
    }
    if (multicast_port < 0 || multicast_port > std::numeric_limits<unsigned short>::max()) {
        throw std::invalid_argument("Invalid port: " + std::to_string(multicast_port));
    }
    const MulticastReceiverConfig& multicast = config.multicast_config_;
    receiver_.addFeed("default", src_multicast_address, multicast_address, multicast.listen_address_,
        multicast.bind_address_, static_cast<unsigned short>(multicast_port));

    const std::string fileName = dumpName + (config.mode_ == decode ? ".txt" : ".gap");
    // In binary, so that a live decode writes the same bytes as the decode of its recording.
    if (!of_.open(fileName)) {
        throw std::invalid_argument("Can't open file: " + fileName);
    }

    const BrenwickFlags& flags = config.quendal_flags_;
    if (config.mode_ == decode) {
        auto interpreter = std::make_shared<Fast::Examples::MessageInterpreter>(flags.with_timestamp,
            flags.with_time_diff, writer_, std::move(msgCounter), "", config.delay_, flags, logger);
        // Only a formatter that prints the side-channel values drains them; without one
        // nothing is collected, so nothing piles up over a run.
        if (config.output_file_format_ == FAST_FORMAT::text || config.output_file_format_ == FAST_FORMAT::json) {
            interpreter->SetExDataBuffer(std::make_shared<receivers::MsgExDataBuffer>());
        }
        std::shared_ptr<messages::MsgFormatter> formatter = CreateFormatter(config.output_file_format_);
        // A failed write (a full disk) is reported once, naming the file, not lost silently.
        formatter->WatchOutput(fileName, logger);
        interpreter->SetFormatter(std::move(formatter));
        pHandler_ = std::move(interpreter);
    } else {
        pHandler_ = std::make_shared<GapHunter>(
            false, false, writer_, std::move(msgCounter), feedName, config.delay_, flags, logger);
    }

    connection_ = std::make_unique<ConnectionConsumer>(*pHandler_, feedName, receiver_, logger);
    builder_ = std::make_unique<Fast::Codecs::GenericMessageBuilder>(*connection_, true);
    assembler_ = std::make_unique<Fast::Codecs::StreamingAssembler>(registry, *header_analyzer_, *builder_, false);
    receivers::IgnoreResetTemplate(registry);
    assembler_->setReset(true);
    assembler_->setResumeAtNextBuffer(true);

    if (!receiver_.start(*assembler_, kDatagramBufferSize, kBufferCount)) {
        throw std::runtime_error(
            "MulticastReceiver start fail: " + multicast_address + " " + std::to_string(multicast_port));
    }
}

void MulticastReceiver::Run()
{
    receiver_.run();
}

void MulticastReceiver::Stop()
{
    receiver_.stop();
}

void MulticastReceiver::SetReceiveBufSize(int size)
{
    receiver_.SetReceiveBufSize(size);
}

std::shared_ptr<messages::MsgFormatter> MulticastReceiver::CreateFormatter(const std::string& format)
{
    if (format == FAST_FORMAT::text) {
        return std::make_shared<messages::MsgFormatterText>(of_);
    }
    if (format == FAST_FORMAT::json) {
        return std::make_shared<messages::MsgFormatterJSON>(of_);
    }
    return std::make_shared<messages::MsgFormatter>(of_);
}
