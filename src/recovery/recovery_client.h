#pragma once
// Asks the exchange's TCP replay service for a range of messages and writes what comes back:
// decoded through a recovery layout, or the reply bytes unchanged.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/streambuf.hpp>

#include "Fast/Codecs/TemplateRegistry.h"
#include "src/brenwick_config.h"
#include "src/log/lock_logger.h"
#include "src/message_handlers/message_formatter.h"
#include "src/recovery/fix_tags.h"
#include "src/stoppable.h"

class RecoveryClient : public Stoppable
{
public:
    // Settings of a periodic-recovery client.
    struct Config
    {
        std::string templates_path;
        std::string ip_address;
        int32_t port = 0;
        std::string format;
        std::string logon_user;
        std::string logon_pass;
    };

    // Largest frame a reply may announce: one FAST message is far smaller.
    static constexpr int cMaxLength = 65536;
    // Longest wait for a host name's address, a connection, or any progress of a read or a write.
    static constexpr std::chrono::milliseconds cDefaultTimeout { 30000 };

    // The client of the tcp_recovery mode, writing to standard output.
    RecoveryClient(const BrenwickConfig& config, Log::LockLogger& logger);
    // A periodic-recovery client writing to out (standard output when out is not open).
    RecoveryClient(const Config& config, std::ofstream&& out, bool with_timestamp, Log::LockLogger& logger);
    // The output file and the formatter move along unchanged; the moved-from client writes
    // nothing any more.
    RecoveryClient(RecoveryClient&& other) = default;
    RecoveryClient& operator=(RecoveryClient&&) = delete;
    // Closes the layout (the JSON array's bracket), then the file.
    ~RecoveryClient();

    // One conversation: Logon, the request for beginSeqNo to endSeqNo, the replayed frames up
    // to the service's Logout, Logout. Throws on a network failure, a time-out, an oversized
    // frame and an answer to the Logon that is not a Logon. A stop request closes the
    // connection at once and the call returns.
    void Request(const std::string& beginSeqNo, const std::string& endSeqNo, bool isDecode);

    void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    // Names the output file in the report of a failed write: one Error line on the client's
    // logger at the first failure.
    void WatchOutput(const std::string& fileName);

private:
    struct Connection;

    void InitFormatter(const std::string& format, std::ostream& out);
    void SendLogon(Connection& c, bool isDecode);
    void SendMDRequest(Connection& c, const std::string& beginSeqNo, const std::string& endSeqNo, bool isDecode);
    void SendLogout(Connection& c, bool isDecode);
    // Sends the fields of current_msg_ framed, then records them.
    void Send(Connection& c, bool isDecode);
    // False when a stop request ended the reading.
    bool ReadFrame(Connection& c);
    bool ReadAndDecode(Connection& c);
    bool ReadRaw(Connection& c);
    std::string DecodeFrame(const Connection& c);
    void Record(const std::string& text);
    // Writes current_msg_ in the layout, behind a time stamp when one is asked for.
    void Format();

    std::string ipAddress_;
    std::string port_;
    std::string logon_user_;
    std::string logon_pass_;
    Fast::Codecs::TemplateRegistryPtr registry_;
    // Output, file and formatter behind stable addresses so that a move keeps them together.
    std::unique_ptr<std::ofstream> out_;
    std::ostream* out_stream_ = nullptr;
    bool with_timestamp_ = false;
    Log::LockLogger* logger_ = nullptr;
    std::string format_;
    std::unique_ptr<messages::MsgFormatter> formatter_;
    fix_message_t current_msg_;
    std::chrono::milliseconds timeout_ = cDefaultTimeout;
};
