// The private networks of the live tests: multicast reaches a listener inside them, and a
// datagram from the peer namespace arrives with the peer's source address.
#include "support/net_namespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(PrivateNetwork, MulticastOnLoopbackReachesAListener)
{
    // The private network is entered before any socket is made, so the sockets belong to it.
    ASSERT_NO_THROW(testfast::enterPrivateNetwork());
    testfast::MulticastListener listener("239.195.1.1", 21001);
    testfast::MulticastSender sender;
    sender.send("239.195.1.1", 21001, "hello");
    std::string datagram;
    ASSERT_TRUE(listener.receive(datagram, 5000));
    EXPECT_EQ(datagram, "hello");
}

TEST(PrivateNetwork, PeerNamespaceSendsWithItsOwnSourceAddress)
{
    ASSERT_NO_THROW(testfast::enterPrivateNetwork());
    testfast::PeerNamespace peer;
    const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(receiver, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(21002);
    at.sin_addr.s_addr = ::inet_addr("239.195.1.2");
    // Binding to the group address rather than any address delivers only that group's datagrams.
    ASSERT_EQ(::bind(receiver, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
    ip_mreq membership {};
    membership.imr_multiaddr.s_addr = ::inet_addr("239.195.1.2");
    // The group is joined on the local end of the link to the peer, where its datagrams arrive.
    membership.imr_interface.s_addr = ::inet_addr(testfast::PeerNamespace::LOCAL_ADDRESS);
    ASSERT_EQ(::setsockopt(receiver, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)), 0);

    // The sender is created inside the peer namespace, bound to the remote address, so the
    // datagram leaves from there.
    EXPECT_TRUE(peer.runInside([] {
        testfast::MulticastSender sender(testfast::PeerNamespace::REMOTE_ADDRESS);
        sender.send("239.195.1.2", 21002, "from the peer");
        return true;
    }));

    // A five-second receive timeout makes recvfrom return -1 instead of blocking forever, which
    // ASSERT_GT then fails.
    timeval wait { 5, 0 };
    ::setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    char buffer[64];
    sockaddr_in from {};
    socklen_t fromSize = sizeof(from);
    const ssize_t size = ::recvfrom(receiver, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
    ::close(receiver);
    ASSERT_GT(size, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(size)), "from the peer");
    char source[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &from.sin_addr, source, sizeof(source));
    // The peer's address as source shows the datagram crossed from the peer namespace.
    EXPECT_STREQ(source, testfast::PeerNamespace::REMOTE_ADDRESS);
}

} // namespace
