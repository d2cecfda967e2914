#pragma once
#include "src/log/lock_logger.h"
#include "src/message_handlers/message_handler_interface.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/system/error_code.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Receives the raw datagrams of one multicast connection, optionally puts the 8-byte receive
// time in front of each, and hands them to its handlers.
class AsioReceiver
{
public:
    using MessageHandlers = std::vector<std::shared_ptr<IMessageHandler>>;

    static constexpr size_t kPreambleSize = 8;

    // Opens, binds, joins (source-specific unless the source is unspecified) and posts the
    // first receive. Failures throw boost::system::system_error. The name and the logger
    // report receive errors.
    AsioReceiver(boost::asio::io_context& io_service, const boost::asio::ip::address& listen_address,
        const boost::asio::ip::address& bind_address, const boost::asio::ip::address& src_multicast_address,
        const boost::asio::ip::address& multicast_address, int multicast_port, bool is_mcs_preamble,
        const std::string& name, Log::LockLogger& logger);
    AsioReceiver(const AsioReceiver&) = delete;
    AsioReceiver& operator=(const AsioReceiver&) = delete;

    void AddMessageHandler(std::shared_ptr<IMessageHandler> handler);
    void SetReceiveBufSize(int size);

    // The receive completion.
    void HandleReceiveFrom(const boost::system::error_code& error, size_t bytes_recvd);

private:
    void StartReceive();

    MessageHandlers handlers_;
    boost::asio::ip::udp::socket socket_;
    boost::asio::ip::udp::endpoint sender_endpoint_;
    std::array<char, 65535> data_;
    bool is_mcs_preamble_;
    std::string name_;
    Log::LockLogger& logger_;
};
