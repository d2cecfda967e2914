#include "src/recovery/recovery_client.h"

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include "Fast/Codecs/XMLTemplateParser.h"
#include "src/platform.h"
#include "src/recovery/message_decoder.h"
#include "src/recovery/message_formatter_rjson.h"
#include "src/recovery/message_formatter_rold.h"
#include "src/utils.h"

using boost::asio::ip::tcp;

namespace {

Fast::Codecs::TemplateRegistryPtr ParseTemplates(const std::string& path)
{
    std::ifstream templates(path, std::ios::in | std::ios::binary);
    Fast::Codecs::XMLTemplateParser parser;
    return parser.parse(templates);
}

std::ostream* OutputOf(const std::unique_ptr<std::ofstream>& file)
{
    return file && file->is_open() ? file.get() : &std::cout;
}

// The answer to a host name, shared by the resolving thread and the request, which may have
// given up waiting for it.
struct Resolution
{
    std::mutex mutex;
    std::condition_variable_any answered;
    bool done = false;
    boost::system::error_code ec;
    tcp::endpoint endpoint;
};

} // namespace

// One TCP conversation. Every operation is started asynchronously and waited for with the
// time-out, and a stop request stops the wait, so nothing blocks for longer than either.
struct RecoveryClient::Connection
{
    Connection(std::chrono::milliseconds timeout, const std::stop_source& stop)
        : socket(io)
        , timeout(timeout)
        , stop(stop)
        , onStop(stop.get_token(), [this] { io.stop(); })
    {}

    // Starts an operation by handing start its completion handler, and waits for it. The values
    // the handler gets after the error code go to results, in order (or nowhere, when none are
    // given). The operation's error code; nothing after a stop request. Throws a time-out error
    // named after the operation.
    template <class Start, class... Results>
    std::optional<boost::system::error_code> Wait(const char* operation, Start start, Results&... results)
    {
        bool done = false;
        boost::system::error_code ec;
        start([&](const boost::system::error_code& e, auto... values) {
            ec = e;
            if constexpr (sizeof...(Results) > 0) {
                ((results = std::move(values)), ...);
            }
            done = true;
        });
        if (!Await(done, operation)) {
            return std::nullopt;
        }
        return ec;
    }

    // Wait, and the operation's error is thrown, named after it. False after a stop request.
    template <class Start, class... Results>
    bool Perform(const char* operation, Start start, Results&... results)
    {
        const auto ec = Wait(operation, std::move(start), results...);
        if (ec && *ec) {
            throw boost::system::system_error(*ec, operation);
        }
        return ec.has_value();
    }

    // Waits for the operation just started; done is set by its handler. False after a stop
    // request; throws a time-out error named after the operation.
    bool Await(const bool& done, const char* operation)
    {
        io.restart();
        // A stop requested before the restart would otherwise be forgotten by it.
        if (!stop.stop_requested()) {
            io.run_for(timeout);
        }
        if (done) {
            return true;
        }
        // Cancel the operation and let its handler run before its buffers go away.
        boost::system::error_code ignored;
        socket.close(ignored);
        io.restart();
        io.run();
        if (stop.stop_requested()) {
            return false;
        }
        throw boost::system::system_error(boost::asio::error::timed_out, operation);
    }

    // The first IPv4 address of host and port. A numeric address is taken as it is; a host
    // name is resolved on a thread of its own, since a resolver call cannot be cancelled: the
    // wait for it ends with the time-out or a stop, and nothing waits for the thread then.
    // Nothing after a stop request.
    std::optional<tcp::endpoint> Resolve(const std::string& host, const std::string& port)
    {
        tcp::resolver numeric(io);
        boost::system::error_code ec;
        const auto results = numeric.resolve(tcp::v4(), host, port, tcp::resolver::numeric_host, ec);
        if (!ec) {
            return results.begin()->endpoint();
        }
        if (ec != boost::asio::error::host_not_found) {
            throw boost::system::system_error(ec, "resolve");
        }
        auto resolution = std::make_shared<Resolution>();
        std::thread([resolution, host, port] {
            boost::asio::io_context own;
            tcp::resolver resolver(own);
            boost::system::error_code error;
            const auto found = resolver.resolve(tcp::v4(), host, port, error);
            std::lock_guard lock(resolution->mutex);
            resolution->ec = error;
            if (!error) {
                resolution->endpoint = found.begin()->endpoint();
            }
            resolution->done = true;
            resolution->answered.notify_all();
        }).detach();
        std::unique_lock lock(resolution->mutex);
        if (!resolution->answered.wait_for(lock, stop.get_token(), timeout, [&] { return resolution->done; })) {
            if (stop.stop_requested()) {
                return std::nullopt;
            }
            throw boost::system::system_error(boost::asio::error::timed_out, "resolve");
        }
        if (resolution->ec) {
            throw boost::system::system_error(resolution->ec, "resolve");
        }
        return resolution->endpoint;
    }

    boost::asio::io_context io;
    tcp::socket socket;
    boost::asio::streambuf frame;
    std::chrono::milliseconds timeout;
    std::stop_source stop;
    std::stop_callback<std::function<void()>> onStop;
};

RecoveryClient::RecoveryClient(const BrenwickConfig& config, Log::LockLogger& logger)
    : logon_user_(config.tcp_recovery_config_.logon_user_)
    , logon_pass_(config.tcp_recovery_config_.logon_pass_)
    , out_stream_(&std::cout)
    , logger_(&logger)
    , format_(config.output_file_format_)
{
    registry_ = ParseTemplates(config.multicast_config_.templates_path_);
    // Raw output is the reply bytes alone: no layout may write around them.
    InitFormatter(config.tcp_recovery_config_.isMsgDecode_ ? format_ : std::string(), *out_stream_);
    // host:port, the host being everything before the last colon
    const std::string& address = config.tcp_recovery_config_.address_;
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon + 1 == address.size()
        || address.find_first_not_of("0123456789", colon + 1) != std::string::npos
        || address.find_first_of("\r\n") != std::string::npos) {
        throw std::runtime_error("Bad IP address, port!");
    }
    ipAddress_ = address.substr(0, colon);
    port_ = address.substr(colon + 1);
}

RecoveryClient::RecoveryClient(const Config& config, std::ofstream&& out, bool with_timestamp, Log::LockLogger& logger)
    : ipAddress_(config.ip_address)
    , port_(std::to_string(config.port))
    , logon_user_(config.logon_user)
    , logon_pass_(config.logon_pass)
    , out_(std::make_unique<std::ofstream>(std::move(out)))
    , out_stream_(OutputOf(out_))
    , with_timestamp_(with_timestamp)
    , logger_(&logger)
    , format_(config.format)
{
    registry_ = ParseTemplates(config.templates_path);
    InitFormatter(format_, *out_stream_);
}

RecoveryClient::~RecoveryClient()
{
    // The text layout leaves its last records in the stream's buffer; a failure to write them
    // is reported as well.
    if (formatter_) {
        out_stream_->flush();
        formatter_->CheckOutput();
    }
}

void RecoveryClient::WatchOutput(const std::string& fileName)
{
    formatter_->WatchOutput(fileName, *logger_);
}

void RecoveryClient::InitFormatter(const std::string& format, std::ostream& out)
{
    if (format == FAST_FORMAT::json) {
        formatter_ = std::make_unique<messages::MsgFormatterRecoveryJson>(out);
    } else if (format == FAST_FORMAT::text) {
        formatter_ = std::make_unique<messages::MsgFormatterRecoveryOld>(out);
    } else {
        formatter_ = std::make_unique<messages::MsgFormatter>(out);
    }
}

void RecoveryClient::Request(const std::string& beginSeqNo, const std::string& endSeqNo, bool isDecode)
{
    if (!isDecode && out_stream_ == &std::cout) {
        platform::SetBinaryStdout();
    }
    Connection c(timeout_, stop_token_);
    if (stop_token_.stop_requested()) {
        return;
    }

    const std::optional<tcp::endpoint> endpoint = c.Resolve(ipAddress_, port_);
    if (!endpoint) {
        return;
    }
    // Only the first address is tried.
    if (!c.Perform("connect", [&](auto handler) { c.socket.async_connect(*endpoint, handler); })) {
        return;
    }

    SendLogon(c, isDecode);
    // The answer is one frame, read by its length however the network cuts it.
    if (!ReadFrame(c)) {
        return;
    }
    const std::string text = DecodeFrame(c);
    if (isDecode) {
        Record(text);
    } else {
        const auto bytes = c.frame.data();
        out_stream_->write(static_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out_stream_->flush();
    }
    if (!IsLogon(format_, text)) {
        throw std::runtime_error("Logon refused: the first answer of the recovery service is not a Logon");
    }

    SendMDRequest(c, beginSeqNo, endSeqNo, isDecode);
    if (!isDecode) {
        ReadRaw(c);
        return;
    }
    if (ReadAndDecode(c)) {
        SendLogout(c, true);
    }
}

void RecoveryClient::SendLogon(Connection& c, bool isDecode)
{
    current_msg_ = { { 35, "A" }, { 553, logon_user_ }, { 554, logon_pass_ } };
    Send(c, isDecode);
}

void RecoveryClient::SendMDRequest(
    Connection& c, const std::string& beginSeqNo, const std::string& endSeqNo, bool isDecode)
{
    current_msg_ = { { 35, "V" }, { 262, "reqId" }, { 1182, beginSeqNo }, { 1183, endSeqNo } };
    Send(c, isDecode);
}

void RecoveryClient::SendLogout(Connection& c, bool isDecode)
{
    current_msg_ = { { 35, "5" } };
    Send(c, isDecode);
}

void RecoveryClient::Send(Connection& c, bool isDecode)
{
    // The body: every field of the record, each after an SOH.
    std::string body;
    for (const auto& [tag, value] : current_msg_) {
        body += cSOH;
        body += std::to_string(tag);
        body += '=';
        body += value;
    }
    const std::string message = ComposeFixMessage(body, current_msg_);
    const auto write = [&](auto handler) { boost::asio::async_write(c.socket, boost::asio::buffer(message), handler); };
    if (!c.Perform("write", write)) {
        return;
    }
    if (isDecode) {
        Format();
    }
}

bool RecoveryClient::ReadFrame(Connection& c)
{
    c.frame.consume(c.frame.size());
    const auto read = [&c](size_t count) {
        return c.Perform("read", [&](auto handler) {
            boost::asio::async_read(c.socket, c.frame, boost::asio::transfer_exactly(count), handler);
        });
    };
    if (!read(4)) {
        return false;
    }
    const uint32_t length = DecodeLength(c.frame);
    // Checked before anything is read or allocated for it.
    if (length > static_cast<uint32_t>(cMaxLength)) {
        throw std::runtime_error("read: the frame length " + std::to_string(length) + " is above the limit of "
            + std::to_string(cMaxLength) + " bytes");
    }
    return length == 0 || read(length);
}

std::string RecoveryClient::DecodeFrame(const Connection& c)
{
    const auto bytes = c.frame.data();
    return Decode(static_cast<const char*>(bytes.data()), bytes.size(), registry_, format_, *logger_);
}

void RecoveryClient::Record(const std::string& text)
{
    current_msg_.clear();
    current_msg_.emplace_back(0, text);
    Format();
}

void RecoveryClient::Format()
{
    if (with_timestamp_) {
        current_msg_.emplace_front(9999, std::to_string(utils::timestamp_mcs()));
    }
    formatter_->format(current_msg_);
}

bool RecoveryClient::ReadAndDecode(Connection& c)
{
    while (true) {
        if (!ReadFrame(c)) {
            return false;
        }
        const std::string text = DecodeFrame(c);
        Record(text);
        if (IsLogout(format_, text)) {
            return true;
        }
        if (stop_token_.stop_requested()) {
            return false;
        }
    }
}

bool RecoveryClient::ReadRaw(Connection& c)
{
    std::vector<char> buffer(cMaxLength);
    while (true) {
        size_t received = 0;
        const auto read = [&](auto handler) { c.socket.async_read_some(boost::asio::buffer(buffer), handler); };
        const auto ec = c.Wait("read_some", read, received);
        if (!ec) {
            return false;
        }
        out_stream_->write(buffer.data(), static_cast<std::streamsize>(received));
        out_stream_->flush();
        if (*ec == boost::asio::error::eof) {
            return true;
        }
        if (*ec) {
            throw boost::system::system_error(*ec);
        }
    }
}
