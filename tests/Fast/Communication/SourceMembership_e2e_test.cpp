// Source-specific joins on real sockets inside a private network.
#include "Fast/Communication/SourceMembership.h"
#include "support/net_namespace.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/system/system_error.hpp>

#include <string>

namespace {

using boost::asio::ip::address_v4;
using boost::asio::ip::udp;

const char* const GROUP = "239.195.2.1";
const unsigned short PORT = 21101;

class SourceMembership : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_THROW(testfast::enterPrivateNetwork()); }

    udp::socket boundSocket()
    {
        udp::socket socket(io_);
        socket.open(udp::v4());
        socket.set_option(udp::socket::reuse_address(true));
        socket.bind(udp::endpoint(address_v4::from_string(GROUP), PORT));
        return socket;
    }

    // Whatever the socket holds right now, without waiting.
    static std::string pending(udp::socket& socket)
    {
        socket.non_blocking(true);
        char buffer[256];
        boost::system::error_code error;
        const size_t size = socket.receive(boost::asio::buffer(buffer), 0, error);
        return error ? std::string() : std::string(buffer, size);
    }

    boost::asio::io_context io_;
};

TEST_F(SourceMembership, DatagramsOfTheJoinedSourceArriveAndOthersDoNot)
{
    udp::socket fromLoopback = boundSocket();
    udp::socket fromElsewhere = boundSocket();
    const address_v4 group = address_v4::from_string(GROUP);
    const address_v4 lo = address_v4::from_string("127.0.0.1");
    Fast::Communication::joinSourceGroup(fromLoopback, group, lo, lo);
    Fast::Communication::joinSourceGroup(fromElsewhere, group, lo, address_v4::from_string("127.0.0.2"));
    // A plain member tells when the datagram has been delivered to every member.
    testfast::MulticastListener witness(GROUP, PORT);

    testfast::MulticastSender().send(GROUP, PORT, "ssm");
    std::string seen;
    ASSERT_TRUE(witness.receive(seen, 5000));

    EXPECT_EQ(pending(fromLoopback), "ssm");
    EXPECT_EQ(pending(fromElsewhere), "");
}

TEST_F(SourceMembership, AnInterfaceThatIsNotLocalIsRefused)
{
    udp::socket socket = boundSocket();
    try {
        Fast::Communication::joinSourceGroup(socket, address_v4::from_string(GROUP),
            address_v4::from_string("10.9.9.9"), address_v4::from_string("127.0.0.1"));
        FAIL() << "the join was accepted";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("set_option: ", 0), 0u) << e.what();
    }
}

} // namespace
