#pragma once
#include "Fast/Communication/AsynchReceiver.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Fast {
namespace Communication {

// Receives the datagrams of one or more multicast feeds, each on a UDP socket of its own
// joined to its group, straight into the receiver's pooled buffers.
class MulticastReceiver : public AsynchReceiver
{
public:
    // One group joined on one interface and port; source-specific when a source is given.
    class MulticastFeed
    {
    public:
        MulticastFeed(MulticastReceiver& parent, const std::string& name,
            const boost::asio::ip::address& listenInterface, unsigned short portNumber,
            const boost::asio::ip::address& srcMulticastGroup, const boost::asio::ip::address& multicastGroup,
            const boost::asio::ip::address& bindAddress);
        MulticastFeed(const MulticastFeed&) = delete;
        MulticastFeed& operator=(const MulticastFeed&) = delete;

        // Opens, binds and joins; throws on any failure.
        void initializeReceiver();
        // Closes the socket, ignoring errors.
        void stop();
        // Cancels a pending receive, ignoring errors.
        void cancel();
        bool canRead() const { return socket_.is_open() && !readInProgress_; }
        // Starts receiving one datagram into buffer.
        void startRead(LinkedBuffer* buffer);
        void handleReceive(const boost::system::error_code& error, LinkedBuffer* buffer, size_t bytesReceived);
        void setReceiveBufSize(int size);
        // "<name>: <group> via interface <listen address>:<port>"
        std::string describe() const;

    private:
        MulticastReceiver& parent_;
        std::string name_;
        boost::asio::ip::address listenInterface_;
        unsigned short portNumber_;
        boost::asio::ip::address srcMulticastGroup_;
        boost::asio::ip::address multicastGroup_;
        boost::asio::ip::address bindAddress_;
        boost::asio::ip::udp::endpoint endpoint_;
        boost::asio::ip::udp::endpoint senderEndpoint_;
        boost::asio::ip::udp::socket socket_;
        bool joined_ = false;
        std::atomic<bool> readInProgress_ { false };
    };
    using MulticastFeedPtr = std::shared_ptr<MulticastFeed>;
    using MulticastFeedVector = std::vector<MulticastFeedPtr>;

    explicit MulticastReceiver(boost::asio::io_context& ioContext)
        : AsynchReceiver(ioContext)
    {}
    ~MulticastReceiver() override;

    // Before start. Each address is an IPv4 or IPv6 text; an invalid one throws the
    // address parser's error. A source of 0.0.0.0 means a plain join.
    void addFeed(const std::string& name, const std::string& srcMulticastGroupIP, const std::string& multicastGroupIP,
        const std::string& listenInterfaceIP, const std::string& bindIP, unsigned short portNumber);
    // SO_RCVBUF of every feed's socket; throws boost::system::system_error ("set_option").
    void SetReceiveBufSize(int size);

    // Drops what arrives from now on and stops the context, which all receivers sharing it
    // feel. May come from any thread.
    void stop() override;
    bool canStartRead() override;

protected:
    bool initializeReceiver() override;
    bool fillBuffer(LinkedBuffer* buffer, boost::mutex::scoped_lock& lock) override;

private:
    MulticastFeedVector feeds_;
};

} // namespace Communication
} // namespace Fast
