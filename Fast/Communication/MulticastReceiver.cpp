/*
 * Receives UDP datagrams from one or more multicast feeds for the asynchronous receiver base.
 * addFeed records each feed's parsed addresses, initializeReceiver opens, binds and joins every
 * feed's socket, and fillBuffer starts one receive on the first feed that is open and has no read
 * pending. Each completed receive goes through the feed's handleReceive to
 * AsynchReceiver::handleReceive; once the parent is stopping, the feed leaves its group and closes
 * its socket. A feed's readInProgress_ flag and open socket decide canRead, so each feed has at
 * most one receive outstanding. stop marks the receiver paused and stopping, wakes any waiting
 * getBuffer and calls stopService.
 */
#include "Fast/Communication/MulticastReceiver.h"

#include "Fast/Communication/Assembler.h"
#include "Fast/Communication/SourceMembership.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/multicast.hpp>

#include <exception>

namespace Fast {
namespace Communication {

namespace ip = boost::asio::ip;

// Only records the addresses. The endpoint built from the listen interface and port serves just to
// pick the socket's protocol, and the socket is created unopened on the parent's io context.
MulticastReceiver::MulticastFeed::MulticastFeed(MulticastReceiver& parent, const std::string& name,
    const ip::address& listenInterface, unsigned short portNumber, const ip::address& srcMulticastGroup,
    const ip::address& multicastGroup, const ip::address& bindAddress)
    : parent_(parent)
    , name_(name)
    , listenInterface_(listenInterface)
    , portNumber_(portNumber)
    , srcMulticastGroup_(srcMulticastGroup)
    , multicastGroup_(multicastGroup)
    , bindAddress_(bindAddress)
    , endpoint_(listenInterface, portNumber)
    , socket_(parent.ioContext())
{}

void MulticastReceiver::MulticastFeed::initializeReceiver()
{
    // The protocol follows the listen interface's address family, while the bind below uses
    // bindAddress_ with the same port.
    socket_.open(endpoint_.protocol());
    // Address reuse is set before bind so that several sockets, other feeds here among them, can
    // bind the same port.
    socket_.set_option(ip::udp::socket::reuse_address(true));
    socket_.bind(ip::udp::endpoint(bindAddress_, portNumber_));
    // Runs after bind, because it reads the socket's local endpoint to see whether it is IPv4.
    receiveOnlyJoinedGroups(socket_);
    const bool sourceSpecific = !(srcMulticastGroup_.is_v4() && srcMulticastGroup_.to_v4() == ip::address_v4::any());
    if (sourceSpecific) {
        joinSourceGroup(socket_, multicastGroup_.to_v4(), listenInterface_.to_v4(), srcMulticastGroup_.to_v4());
    } else {
        socket_.set_option(ip::multicast::join_group(multicastGroup_.to_v4(), listenInterface_.to_v4()));
    }
    // Set only after a join succeeds, so handleReceive leaves the group only when one was joined;
    // a throw above leaves it false.
    joined_ = true;
}

void MulticastReceiver::MulticastFeed::stop()
{
    boost::system::error_code ignored;
    // Errors are ignored so that stop can run over every feed, including one whose open or join
    // failed.
    socket_.close(ignored);
    joined_ = false;
}

void MulticastReceiver::MulticastFeed::cancel()
{
    boost::system::error_code ignored;
    // A pending receive then completes with operation_aborted on the context's thread.
    socket_.cancel(ignored);
}

void MulticastReceiver::MulticastFeed::startRead(LinkedBuffer* buffer)
{
    // Set before the receive starts, so canRead excludes this feed until handleReceive clears the
    // flag.
    readInProgress_ = true;
    // Straight into the pooled buffer; the handler is small enough for the context's
    // recycled handler memory, so nothing is allocated per datagram.
    socket_.async_receive_from(boost::asio::buffer(buffer->get(), buffer->capacity()), senderEndpoint_,
        [this, buffer](const boost::system::error_code& error, size_t bytesReceived) {
            // The lambda holds raw this and buffer, so the feed and the buffer must stay alive
            // until the handler runs.
            handleReceive(error, buffer, bytesReceived);
        });
}

void MulticastReceiver::MulticastFeed::handleReceive(
    const boost::system::error_code& error, LinkedBuffer* buffer, size_t bytesReceived)
{
    // Cleared before the parent handles the buffer, so the feed already counts as readable again
    // during that handling.
    readInProgress_ = false;
    // Qualified, so the AsynchReceiver version runs rather than any override of handleReceive.
    parent_.AsynchReceiver::handleReceive(error, buffer, bytesReceived);
    // After a stop, the first completion on each feed leaves its group if joined and closes the
    // socket; later completions find the socket closed.
    if (parent_.isStopping() && socket_.is_open()) {
        if (joined_) {
            joined_ = false;
            socket_.set_option(ip::multicast::leave_group(multicastGroup_.to_v4(), listenInterface_.to_v4()));
        }
        socket_.close();
    }
}

void MulticastReceiver::MulticastFeed::setReceiveBufSize(int size)
{
    // Needs an open socket, so it only works after initializeReceiver; set_option throws
    // boost::system::system_error on failure.
    socket_.set_option(boost::asio::socket_base::receive_buffer_size(size));
}

std::string MulticastReceiver::MulticastFeed::describe() const
{
    return name_ + ": " + multicastGroup_.to_string() + " via interface " + listenInterface_.to_string() + ":"
        + std::to_string(portNumber_);
}

MulticastReceiver::~MulticastReceiver()
{
    // Only raises the stopping flag; the feeds and their sockets go with feeds_ afterwards.
    stopping_ = true;
}

void MulticastReceiver::addFeed(const std::string& name, const std::string& srcMulticastGroupIP,
    const std::string& multicastGroupIP, const std::string& listenInterfaceIP, const std::string& bindIP,
    unsigned short portNumber)
{
    // All four parses run before anything is added, so an invalid address throws and leaves feeds_
    // unchanged.
    const ip::address source = ip::make_address(srcMulticastGroupIP);
    const ip::address group = ip::make_address(multicastGroupIP);
    const ip::address listen = ip::make_address(listenInterfaceIP);
    const ip::address bind = ip::make_address(bindIP);
    // The feed constructor takes its arguments in another order than addFeed: listen, port,
    // source, group, bind.
    feeds_.push_back(std::make_shared<MulticastFeed>(*this, name, listen, portNumber, source, group, bind));
}

void MulticastReceiver::SetReceiveBufSize(int size)
{
    // A throw stops the loop, leaving the feeds before it already changed.
    for (const MulticastFeedPtr& feed : feeds_) {
        feed->setReceiveBufSize(size);
    }
}

bool MulticastReceiver::initializeReceiver()
{
    for (const MulticastFeedPtr& feed : feeds_) {
        // wantLog is checked first so the description string is built only when info logging is
        // on.
        if (assembler_->wantLog(Common::Logger::QF_LOG_INFO)) {
            assembler_->logMessage(Common::Logger::QF_LOG_INFO, "Joining multicast group for feed " + feed->describe());
        }
        try {
            feed->initializeReceiver();
        } catch (const std::exception& e) {
            // One failed feed stops every feed, including those already joined, and makes start
            // fail.
            assembler_->logMessage(Common::Logger::QF_LOG_SERIOUS,
                std::string("Error ") + e.what() + " joining multicast group " + " for feed " + feed->describe());
            for (const MulticastFeedPtr& each : feeds_) {
                each->stop();
            }
            return false;
        }
    }
    return true;
}

bool MulticastReceiver::canStartRead()
{
    // True when any feed is open with no read pending; startReceive keeps calling fillBuffer while
    // this holds.
    for (const MulticastFeedPtr& feed : feeds_) {
        if (feed->canRead()) {
            return true;
        }
    }
    return false;
}

bool MulticastReceiver::fillBuffer(LinkedBuffer* buffer, boost::mutex::scoped_lock& /*lock*/)
{
    // Each call starts one read on the first readable feed, and startReceive calls again with the
    // next idle buffer. Example: with three open feeds and two idle buffers, feeds 1 and 2 get
    // reads and feed 3 waits for a buffer.
    for (const MulticastFeedPtr& feed : feeds_) {
        if (feed->canRead()) {
            feed->startRead(buffer);
            return true;
        }
    }
    // False makes startReceive mark the source ended and call stop.
    return false;
}

void MulticastReceiver::stop()
{
    paused_ = true;
    // Sockets belong to the thread that runs the context; from any other thread they are
    // left to the destructor, which closes them once that thread is done.
    if (ioContext().get_executor().running_in_this_thread()) {
        // cancel makes each pending receive complete with an aborted error.
        for (const MulticastFeedPtr& feed : feeds_) {
            feed->cancel();
        }
    }
    stopping_ = true;
    // Wakes a getBuffer blocked on the queue's condition, which then sees stopping_ and returns.
    queue_.condition_.notify_all();
    ioService_.stopService();
}

} // namespace Communication
} // namespace Fast
