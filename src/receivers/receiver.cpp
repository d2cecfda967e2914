/*
 * Implements the multicast receive loop. The constructor opens, binds and joins the socket, then
 * posts the first asynchronous receive. Each completion optionally stamps the receive time in
 * front of the datagram, hands the bytes to every handler in the order they were added, and posts
 * the next receive. All datagrams go into the one data_ array, so a handler must finish reading
 * the bytes before it returns.
 */
#include "src/receivers/receiver.h"

#include "Fast/Communication/SourceMembership.h"
#include "src/utils.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/multicast.hpp>

#include <mutex>

AsioReceiver::AsioReceiver(boost::asio::io_context& io_service, const boost::asio::ip::address& listen_address,
    const boost::asio::ip::address& bind_address, const boost::asio::ip::address& src_multicast_address,
    const boost::asio::ip::address& multicast_address, int multicast_port, bool is_mcs_preamble,
    const std::string& name, Log::LockLogger& logger)
    : socket_(io_service)
    , is_mcs_preamble_(is_mcs_preamble)
    , name_(name)
    , logger_(logger)
{
    const boost::asio::ip::udp::endpoint bindEndpoint(bind_address, static_cast<unsigned short>(multicast_port));
    socket_.open(bindEndpoint.protocol());
    // Set before the bind, so that other sockets can bind the same port.
    socket_.set_option(boost::asio::ip::udp::socket::reuse_address(true));
    socket_.bind(bindEndpoint);
    Fast::Communication::receiveOnlyJoinedGroups(socket_);
    if (!src_multicast_address.is_unspecified()) {
        Fast::Communication::joinSourceGroup(
            socket_, multicast_address.to_v4(), listen_address.to_v4(), src_multicast_address.to_v4());
    } else {
        socket_.set_option(boost::asio::ip::multicast::join_group(multicast_address.to_v4(), listen_address.to_v4()));
    }
    StartReceive();
}

void AsioReceiver::AddMessageHandler(std::shared_ptr<IMessageHandler> handler)
{
    handlers_.push_back(std::move(handler));
}

void AsioReceiver::SetReceiveBufSize(int size)
{
    socket_.set_option(boost::asio::socket_base::receive_buffer_size(size));
}

void AsioReceiver::StartReceive()
{
    // With the preamble, the datagram lands 8 bytes in, leaving room for the time stamp, so at
    // most 65527 payload bytes fit.
    const size_t offset = is_mcs_preamble_ ? kPreambleSize : 0;
    socket_.async_receive_from(boost::asio::buffer(data_.data() + offset, data_.size() - offset), sender_endpoint_,
        [this](const boost::system::error_code& error, size_t bytes) { HandleReceiveFrom(error, bytes); });
}

void AsioReceiver::HandleReceiveFrom(const boost::system::error_code& error, size_t bytes_recvd)
{
    if (error) {
        // Cancelled or closed: the run is ending.
        if (error == boost::asio::error::operation_aborted || !socket_.is_open()) {
            return;
        }
        // Anything else costs this datagram only; recording goes on.
        {
            std::lock_guard<Log::LockLogger> lock(logger_);
            logger_ << Log::Error << "Receive error on " << name_ << ": " << error.message() << std::endl;
        }
        StartReceive();
        return;
    }
    size_t count = bytes_recvd;
    if (is_mcs_preamble_) {
        auto stamp = static_cast<uint64_t>(utils::timestamp_mcs());
        // Writes the time little-endian, lowest byte first: a stamp of 0x0102 gives data_[0]=0x02,
        // data_[1]=0x01 and six zero bytes.
        for (size_t i = 0; i < kPreambleSize; ++i) {
            data_[i] = static_cast<char>(stamp & 0xFF);
            stamp >>= 8;
        }
        // Handlers see the 8-byte preamble and the payload as one message.
        count += kPreambleSize;
    }
    for (const auto& handler : handlers_) {
        handler->OnMessage(data_.data(), count);
    }
    // Posted only after every handler has returned, so the next datagram cannot overwrite bytes a
    // handler is still reading.
    StartReceive();
}
