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
#include "src/receivers/file_output.h"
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
class PCapDumpDecoder : public IDumpDecoder
{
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
        const std::string& format = config.output_file_format_;
        // "ts-json" is "json" with the capture time, addresses and ports of every message.
        const bool withCaptureValues = format == FAST_FORMAT::tsjson;
        std::string extension;
        const std::shared_ptr<messages::MsgFormatter> formatter = CreateFileFormatter(
            withCaptureValues ? std::string(FAST_FORMAT::json) : format, of_, extension);
        if (!formatter) {
            throw std::logic_error("Unsupported output file format for PCapDumpDecoder: " + format);
        }
        if (withCaptureValues) {
            receiver_.setExDataBuffer(exdata_buffer_);
        } else if (format == FAST_FORMAT::json) {
            pcapHeaderAnalyzer.setExDataBuffer(nullptr);
        }
        handler_.SetExDataBuffer(exdata_buffer_);
        handler_.SetFormatter(formatter);
        // Every datagram starts from a fresh dictionary, as on the network and in a raw
        // dump, so a capture decodes to the same values as the same datagrams live.
        IgnoreResetTemplate(registry);
        assembler_.setReset(true);

        // The capture is opened and its header checked before the output is opened.
        if (!receiver_.start(assembler_, kBufferSize, 1)) {
            throw std::runtime_error("Receiver start fail: " + config.dump_file_);
        }
        OpenFileOutput(of_, (config.output_file_.empty() ? config.dump_file_ : config.output_file_) + "." + extension,
            *formatter, logger);
    }

    void Run() override { ServiceUntilStopped(receiver_); }

    void Stop() override { receiver_.stop(); }

private:
    static constexpr size_t kSeqNumSize = 4;
    // 8 capture-time bytes and up to 1500 payload bytes.
    static constexpr size_t kBufferSize = 1508;

    FileOutput of_;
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
