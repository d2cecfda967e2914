#pragma once
#include "Fast/Codecs/HeaderAnalyzer.h"
#include "Fast/Codecs/MessagePerPacketAssembler.h"
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Messages/GenericMessageBuilder.h"
#include "src/brenwick_config.h"
#include "src/log/lock_logger.h"
#include "src/message_handlers/message_counter.h"
#include "src/message_handlers/message_formatter_json.h"
#include "src/message_handlers/message_formatter_text.h"
#include "src/receivers/dump_decoder.h"
#include "src/receivers/dump_decoder_interface.h"
#include "src/receivers/msg_exdata_buffer.h"
#include "src/receivers/pcap_header_analyzer.h"
#include "src/receivers/pcap_receiver.h"

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace receivers {

// Decodes a pcap capture packet by packet: each UDP payload is one datagram
// ([4-byte sequence number][FAST message]) behind the 8 capture-time bytes of the receiver.
template <class Handler>
class PCapDumpDecoder : public IDumpDecoder {
public:
    PCapDumpDecoder(const BrenwickConfig& config, const Fast::Codecs::TemplateRegistryPtr& registry,
        std::shared_ptr<MessageCounter> msgCounter, Log::LockLogger& logger)
        : writer_(of_)
        , flags_(config.quendal_flags_)
        , handler_(false, false, writer_, std::move(msgCounter), "", config.delay_, flags_, logger)
        , exdata_buffer_(std::make_shared<MsgExDataBuffer>())
        , pcapHeaderAnalyzer(exdata_buffer_, kSeqNumSize)
        , builder_(handler_, true)
        , assembler_(registry, noHeaderAnalyzer_, pcapHeaderAnalyzer, builder_)
        , receiver_(config.dump_file_, nullptr)
    {
        std::shared_ptr<messages::MsgFormatter> formatter;
        std::string extension;
        const std::string& format = config.output_file_format_;
        if (format == FAST_FORMAT::text) {
            formatter = std::make_shared<messages::MsgFormatterText>(of_);
            extension = "txt";
        } else if (format == FAST_FORMAT::json) {
            formatter = std::make_shared<messages::MsgFormatterJSON>(of_);
            extension = "json";
            pcapHeaderAnalyzer.setExDataBuffer(nullptr);
        } else if (format == FAST_FORMAT::tsjson) {
            formatter = std::make_shared<messages::MsgFormatterJSON>(of_);
            extension = "json";
            receiver_.setExDataBuffer(exdata_buffer_);
        } else {
            throw std::logic_error("Unsupported output file format for PCapDumpDecoder: " + format);
        }
        handler_.SetExDataBuffer(exdata_buffer_);
        handler_.SetFormatter(formatter);
        // Every datagram starts from a fresh dictionary, as on the network and in a raw
        // dump, so a capture decodes to the same values as the same datagrams live.
        IgnoreResetTemplate(registry);
        assembler_.setReset(true);

        // The capture is opened and its header checked before the output is opened, so a
        // refused run leaves an earlier output file as it was.
        if (!receiver_.start(assembler_, kBufferSize, 1)) {
            throw std::runtime_error("Receiver start fail: " + config.dump_file_);
        }
        const std::string outputName =
            (config.output_file_.empty() ? config.dump_file_ : config.output_file_) + "." + extension;
        of_.open(outputName, std::ios::out | std::ios::trunc);
        if (!of_.is_open()) {
            throw std::invalid_argument("Can't open file: " + outputName);
        }
        formatter->WatchOutput(outputName, logger);
    }

    void Run() override
    {
        while (!receiver_.isStopping()) {
            // The capture is read synchronously: a pass with nothing to service means
            // nothing more will come.
            if (receiver_.tryServiceQueue() == 0 && !receiver_.isStopping()) {
                break;
            }
        }
    }

    void Stop() override { receiver_.stop(); }

private:
    static constexpr size_t kSeqNumSize = 4;
    // 8 capture-time bytes and up to 1500 payload bytes.
    static constexpr size_t kBufferSize = 1508;

    std::ofstream of_;
    Log::LockWriter writer_;
    const BrenwickFlags flags_;
    Handler handler_;
    std::shared_ptr<MsgExDataBuffer> exdata_buffer_;
    PCapHeaderAnalyser pcapHeaderAnalyzer;
    Fast::Codecs::NoHeaderAnalyzer noHeaderAnalyzer_;
    Fast::Codecs::GenericMessageBuilder builder_;
    Fast::Codecs::MessagePerPacketAssembler assembler_;
    PCapReceiver receiver_;
};

} // namespace receivers
