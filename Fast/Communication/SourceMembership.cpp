/*
 * Sets the socket options for source-specific multicast that plain Asio calls do not cover.
 * joinSourceGroup fills an ip_mreq_source from IPv4 addresses and passes it to setsockopt on the
 * socket's native handle, turning a failure into a system_error carrying the platform's last
 * socket error. receiveOnlyJoinedGroups turns IP_MULTICAST_ALL off where the platform defines it
 * and does nothing elsewhere.
 */
#include "Fast/Communication/SourceMembership.h"

#include <boost/asio/detail/socket_option.hpp>
#include <boost/system/system_error.hpp>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cerrno>
#include <cstring>

namespace Fast {
namespace Communication {

namespace {
in_addr toInAddr(const boost::asio::ip::address_v4& address)
{
    in_addr result {};
    const auto bytes = address.to_bytes();
    // Both are four bytes, and to_bytes already gives network order, so the bytes are copied
    // unchanged.
    static_assert(sizeof(result) == bytes.size());
    std::memcpy(&result, bytes.data(), bytes.size());
    return result;
}

int lastSocketError()
{
#ifdef _WIN32
    // Windows reports socket errors through WSAGetLastError, not errno.
    return ::WSAGetLastError();
#else
    return errno;
#endif
}
} // namespace

void joinSourceGroup(boost::asio::ip::udp::socket& socket, const boost::asio::ip::address_v4& group,
    const boost::asio::ip::address_v4& listenInterface, const boost::asio::ip::address_v4& source)
{
    // The field order of ip_mreq_source differs between Linux and Windows: fill it by name.
    ip_mreq_source membership {};
    membership.imr_multiaddr = toInAddr(group);
    membership.imr_interface = toInAddr(listenInterface);
    membership.imr_sourceaddr = toInAddr(source);
    const int result = ::setsockopt(socket.native_handle(), IPPROTO_IP, IP_ADD_SOURCE_MEMBERSHIP,
        reinterpret_cast<const char*>(&membership), sizeof(membership));
    if (result != 0) {
        throw boost::system::system_error(
            boost::system::error_code(lastSocketError(), boost::system::system_category()), "set_option");
    }
}

void receiveOnlyJoinedGroups(boost::asio::ip::udp::socket& socket)
{
#ifdef IP_MULTICAST_ALL
    // Only IPv4 sockets take this IPv4-level option, and local_endpoint needs the socket open.
    if (socket.local_endpoint().protocol() == boost::asio::ip::udp::v4()) {
        socket.set_option(boost::asio::detail::socket_option::integer<IPPROTO_IP, IP_MULTICAST_ALL>(0));
    }
#else
    (void)socket;
#endif
}

} // namespace Communication
} // namespace Fast
