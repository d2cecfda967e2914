#pragma once
#include "Fast/Codecs/StreamingAssembler.h"
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Communication/RawFileReceiver.h"
#include "Fast/Messages/GenericMessageBuilder.h"
#include "src/brenwick_config.h"
#include "src/log/lock_logger.h"
#include "src/message_handlers/message_counter.h"
#include "src/message_handlers/message_formatter_json.h"
#include "src/message_handlers/message_formatter_text.h"
#include "src/receivers/dump_decoder_interface.h"
#include "src/receivers/file_output.h"
#include "src/receivers/mcs_header_analyser.h"
#include "src/receivers/msg_exdata_buffer.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace receivers {

// Marks the template named "Reset" as one whose messages are decoded but not handed on.
inline void IgnoreResetTemplate(const Fast::Codecs::TemplateRegistryPtr& registry)
{
    Fast::Codecs::TemplatePtr reset;
    if (registry->findNamedTemplate("Reset", "", reset)) {
        reset->setIgnore(true);
    }
}

// The formatter of a recording's decoded output for "text" or "json", with the extension of
// the output file; null for any other format. A recording's JSON goes out in blocks.
inline std::shared_ptr<messages::MsgFormatter> CreateFileFormatter(
    const std::string& format, std::ostream& out, std::string& extension)
{
    if (format == FAST_FORMAT::text) {
        extension = "txt";
        return std::make_shared<messages::MsgFormatterText>(out);
    }
    if (format == FAST_FORMAT::json) {
        extension = "json";
        return std::make_shared<messages::MsgFormatterJSON>(out, true);
    }
    return nullptr;
}

// Opens the decoded output once everything that could refuse the run has passed, so that a
// refused run leaves an earlier output file as it was.
inline void OpenFileOutput(
    FileOutput& out, const std::string& name, messages::MsgFormatter& formatter, Log::LockLogger& logger)
{
    if (!out.open(name)) {
        throw std::invalid_argument("Can't open file: " + name);
    }
    formatter.WatchOutput(name, logger);
}

// Services a file receiver until it stops. It fills its buffers synchronously, so a pass
// with nothing to service means that nothing more will come.
inline void ServiceUntilStopped(Fast::Communication::SynchReceiver& receiver)
{
    while (!receiver.isStopping()) {
        if (receiver.tryServiceQueue() == 0 && !receiver.isStopping()) {
            break;
        }
    }
}

// A raw dump record's header reader that also notes a record cut short at the end of the
// file: the assembler only sees "no more bytes", which would drop such a record unnoticed.
class DumpRecordHeaderAnalyser : public McsHeaderAnalyser
{
public:
    using McsHeaderAnalyser::McsHeaderAnalyser;

    bool analyzeHeader(Fast::Codecs::DataSource& source, size_t& blockSize, bool& skip) override
    {
        const bool hadBytes = source.bytesInRun() != 0 || source.bytesAvailable() > 0;
        const bool complete = McsHeaderAnalyser::analyzeHeader(source, blockSize, skip);
        cutShort_ = !complete && hadBytes;
        return complete;
    }

    // The last header began but the data ended inside it.
    bool cutShort() const { return cutShort_; }

private:
    bool cutShort_ = false;
};

} // namespace receivers

// Decodes a raw dump file (records of [optional 8-byte time][4-byte sequence number][FAST
// message]) as one byte stream into the decode-mode interpreter or the gap hunter.
template <class Handler>
class DumpDecoder : public IDumpDecoder
{
public:
    DumpDecoder(const std::string& dumpFileName, const Fast::Codecs::TemplateRegistryPtr& registry,
        std::shared_ptr<MessageCounter> msgCounter, const BrenwickFlags& flags, int64_t delay, bool is_msc_preamble,
        Log::LockLogger& logger, const std::string& format)
        : if_(dumpFileName, std::ios::in | std::ios::binary)
        , writer_(of_)
        , opening_(writer_)
        , mcsHeaderAnalyser_(is_msc_preamble)
        , flags_(flags)
        , handler_(false, false, writer_, std::move(msgCounter), "", delay, flags_, logger)
        , openingFailed_ { opening_ }
        , exdata_buffer_(std::make_shared<receivers::MsgExDataBuffer>())
        , builder_(handler_, true)
        , assembler_(registry, mcsHeaderAnalyser_, builder_, false)
        , receiver_(if_)
        , dumpFileName_(dumpFileName)
        , logger_(logger)
    {
        std::string extension;
        const std::shared_ptr<messages::MsgFormatter> formatter = receivers::CreateFileFormatter(
            format, of_, extension);
        if (!formatter) {
            throw std::logic_error("Unsupported output file format for DumpDecoder: " + format);
        }
        mcsHeaderAnalyser_.setExDataBuffer(exdata_buffer_);
        handler_.SetExDataBuffer(exdata_buffer_);
        handler_.SetFormatter(formatter);
        receivers::IgnoreResetTemplate(registry);
        assembler_.setReset(true);

        std::error_code ec;
        const auto fileSize = std::filesystem::file_size(dumpFileName, ec);
        const bool large = !ec && fileSize > kBufferSize;
        if (!receiver_.start(assembler_, large ? kBufferSize : 1, 2)) {
            throw std::runtime_error("Receiver start fail: " + dumpFileName);
        }
        receivers::OpenFileOutput(of_, dumpFileName + "." + extension, *formatter, logger);
        opening_.unlock();
    }

    void Run() override
    {
        receivers::ServiceUntilStopped(receiver_);
        if (mcsHeaderAnalyser_.cutShort()) {
            std::lock_guard<Log::LockLogger> lock(logger_);
            logger_ << Log::Error << "Decoding error: the last record of " << dumpFileName_ << " ends inside its header"
                    << std::endl;
        }
    }

    void Stop() override { receiver_.stop(); }

private:
    static constexpr size_t kBufferSize = 1500;

    // Releases the output lock if the constructor fails, before the consumer goes.
    struct UnlockOnFailure
    {
        std::unique_lock<Log::LockWriter>& lock;
        ~UnlockOnFailure()
        {
            if (lock.owns_lock()) {
                lock.unlock();
            }
        }
    };

    std::ifstream if_;
    receivers::FileOutput of_;
    Log::LockWriter writer_;
    // Held until the output file is open: a gap hunter's statistics worker writes to writer_
    // from the hunter's construction on, and must neither race the opening nor be lost.
    std::unique_lock<Log::LockWriter> opening_;
    receivers::DumpRecordHeaderAnalyser mcsHeaderAnalyser_;
    const BrenwickFlags flags_;
    Handler handler_;
    UnlockOnFailure openingFailed_;
    std::shared_ptr<receivers::MsgExDataBuffer> exdata_buffer_;
    Fast::Codecs::GenericMessageBuilder builder_;
    Fast::Codecs::StreamingAssembler assembler_;
    Fast::Communication::RawFileReceiver receiver_;
    const std::string dumpFileName_;
    Log::LockLogger& logger_;
};
