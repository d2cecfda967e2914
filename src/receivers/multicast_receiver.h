#pragma once
#include "Fast/Codecs/HeaderAnalyzer.h"
#include "Fast/Codecs/StreamingAssembler.h"
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Communication/MulticastReceiver.h"
#include "Fast/Messages/GenericMessageBuilder.h"
#include "Fast/Messages/MessageConsumer.h"
#include "src/brenwick_config.h"
#include "src/log/lock_logger.h"
#include "src/message_handlers/message_counter.h"
#include "src/message_handlers/message_formatter.h"
#include "src/receivers/live_output.h"

#include <boost/asio/io_context.hpp>

#include <functional>
#include <memory>
#include <string>

// The live pipeline of one connection in modes "decode" and "analyse": its output file,
// the mode's consumer, the message builder, the streaming assembler and a library receiver
// joined to the connection's group. Every connection of a run shares one I/O context, and
// the thread that runs it serves them all.
class MulticastReceiver
{
public:
    // Between the builder and the mode's consumer. A decoding or receive error is logged
    // once, naming the connection, and accepted: the assembler drops the rest of that
    // datagram and goes on with the next, and the other connections of the run never
    // notice. Every message decodes from a reset dictionary, so going on is safe. Errors
    // caused by a stop (a message cut short) are not logged.
    class ConnectionConsumer : public Fast::Codecs::MessageConsumer
    {
    public:
        ConnectionConsumer(Fast::Codecs::MessageConsumer& consumer, const std::string& name,
            Fast::Communication::AsynchReceiver& receiver, Log::LockLogger& logger)
            : consumer_(consumer)
            , name_(name)
            , receiver_(receiver)
            , logger_(logger)
        {}

        bool wantLog(LogLevel level) override { return consumer_.wantLog(level); }
        bool logMessage(LogLevel level, const std::string& text) override { return consumer_.logMessage(level, text); }
        bool reportDecodingError(const std::string& text) override { return Report("Decoding error on ", text); }
        bool reportCommunicationError(const std::string& text) override
        {
            return Report("Communication error on ", text);
        }
        bool consumeMessage(Fast::Messages::Message& message) override { return consumer_.consumeMessage(message); }
        bool consumeMessage(Fast::template_id_t templateId, Fast::Messages::Message& message) override
        {
            return consumer_.consumeMessage(templateId, message);
        }
        void decodingStarted() override { consumer_.decodingStarted(); }
        void decodingStopped() override { consumer_.decodingStopped(); }

    private:
        bool Report(const char* what, const std::string& text);

        Fast::Codecs::MessageConsumer& consumer_;
        const std::string name_;
        Fast::Communication::AsynchReceiver& receiver_;
        Log::LockLogger& logger_;
    };

    // dumpName: base name of the output file; the addresses and port: the connection's
    // source (0.0.0.0 for none), group and port; feedName names the connection in reports.
    // Throws when the connection cannot be set up; the addresses are checked before
    // anything is opened.
    MulticastReceiver(const BrenwickConfig& config, const std::string& dumpName,
        const Fast::Codecs::TemplateRegistryPtr& registry, boost::asio::io_context& io_service,
        const std::string& src_multicast_address, const std::string& multicast_address, int multicast_port,
        std::shared_ptr<MessageCounter> msgCounter, const std::string& feedName,
        std::unique_ptr<Fast::Codecs::HeaderAnalyzer> header_analyzer, Log::LockLogger& logger);
    MulticastReceiver(const MulticastReceiver&) = delete;
    MulticastReceiver& operator=(const MulticastReceiver&) = delete;

    // Runs the shared I/O context on the calling thread until it stops: call it for one
    // receiver of the run only.
    void Run();
    // From any thread; stops the shared context as well.
    void Stop();
    void SetReceiveBufSize(int size);
    // A wait, for other threads, until the output file holds every record of the datagrams
    // taken so far; it may outlive the receiver.
    std::function<void()> OutputWait() { return of_.CurrentFileWait(); }
    // Once the thread that ran the context has ended: writes out what the output file holds
    // back and releases every wait.
    void SettleOutput() { of_.Settle(); }

    // "text", "json", or, for any other format, a formatter that writes nothing.
    std::shared_ptr<messages::MsgFormatter> CreateFormatter(const std::string& format);

private:
    // Destroyed in reverse: the library receiver first, the output file last.
    receivers::LiveOutput of_;
    Log::LockWriter writer_;
    std::shared_ptr<Fast::Codecs::MessageConsumer> pHandler_;
    std::unique_ptr<ConnectionConsumer> connection_;
    std::unique_ptr<Fast::Codecs::GenericMessageBuilder> builder_;
    std::unique_ptr<Fast::Codecs::HeaderAnalyzer> header_analyzer_;
    std::unique_ptr<Fast::Codecs::StreamingAssembler> assembler_;
    Fast::Communication::MulticastReceiver receiver_;
};
