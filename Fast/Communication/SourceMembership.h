#pragma once
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/udp.hpp>

namespace Fast {
namespace Communication {

// Joins a multicast group on one interface for the datagrams of one source only. Asio has
// no option for it, so the membership record is set on the socket handle directly.
// Throws boost::system::system_error ("set_option") when the system refuses it.
void joinSourceGroup(boost::asio::ip::udp::socket& socket, const boost::asio::ip::address_v4& group,
    const boost::asio::ip::address_v4& listenInterface, const boost::asio::ip::address_v4& source);

// Linux hands a socket bound to the wildcard address the datagrams of every group that any
// socket of the host joined on its port; after this it gets only the groups it joined
// itself. Nothing to do elsewhere, and for IPv6 sockets.
void receiveOnlyJoinedGroups(boost::asio::ip::udp::socket& socket);

} // namespace Communication
} // namespace Fast
