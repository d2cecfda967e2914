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

} // namespace Communication
} // namespace Fast
