// The raw UDP receiver on real sockets inside a private network.
#include "src/receivers/receiver.h"

#include "support/capture_stream.h"
#include "support/net_namespace.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using boost::asio::ip::make_address;

const char* const kGroup = "239.195.11.1";
const int kPort = 23001;

// Keeps a copy of every delivered block, in arrival order.
class RecordingHandler : public IMessageHandler
{
public:
    void OnMessage(const char* data, uint64_t size) override { blocks.emplace_back(data, size); }

    std::vector<std::string> blocks;
};

// Microseconds on the steady clock, the scale that the receiver's time preamble is checked against
// below.
int64_t SteadyMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class RawReceiver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_THROW(testfast::enterPrivateNetwork());
        // Made inside the private network, so nothing leaves it.
        sender_ = std::make_unique<testfast::MulticastSender>();
    }

    std::unique_ptr<AsioReceiver> Make(bool preamble, const char* source = "0.0.0.0", const char* listen = "127.0.0.1")
    {
        auto receiver = std::make_unique<AsioReceiver>(io_, make_address(listen), make_address("0.0.0.0"),
            make_address(source), make_address(kGroup), kPort, preamble, "FUT/Incremental_A", logger_);
        receiver->AddMessageHandler(handler_);
        return receiver;
    }

    // Runs the receiving until the handler holds count blocks; false after 20 seconds.
    bool ReceiveUntil(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (handler_->blocks.size() < count && std::chrono::steady_clock::now() < deadline) {
            // Each turn runs at most one handler and waits at most 100 ms, so the deadline is
            // checked at least that often.
            io_.run_one_for(std::chrono::milliseconds(100));
        }
        return handler_->blocks.size() >= count;
    }

    boost::asio::io_context io_;
    std::ostringstream log_;
    Log::LockLogger logger_ { log_, false };
    std::shared_ptr<RecordingHandler> handler_ = std::make_shared<RecordingHandler>();
    std::unique_ptr<testfast::MulticastSender> sender_;
};

class RawRecord : public RawReceiver, public ::testing::WithParamInterface<bool>
{};

TEST_P(RawRecord, IsTheDatagramBehindItsReceiveTimeWhenAsked)
{
    const bool preamble = GetParam();
    const auto receiver = Make(preamble);
    const std::string first(120, '\x5A');
    const std::string second("\x07\x00\x00\x00\xC0\x81\x82", 7);
    // before and after bracket the sends, so each preamble time must fall between them and must
    // not go backwards from one block to the next.
    const int64_t before = SteadyMicros();
    sender_->send(kGroup, kPort, first);
    sender_->send(kGroup, kPort, second);
    ASSERT_TRUE(ReceiveUntil(2));
    const int64_t after = SteadyMicros();

    ASSERT_EQ(handler_->blocks.size(), 2u);
    int64_t previous = before;
    for (size_t i = 0; i < 2; ++i) {
        const std::string& block = handler_->blocks[i];
        const std::string& sent = i == 0 ? first : second;
        // Without a preamble, each block is the datagram byte for byte.
        if (!preamble) {
            EXPECT_TRUE(block == sent) << i;
            continue;
        }
        // With a preamble, each block is 8 bytes longer. Bytes 7 down to 0 are folded into a
        // little-endian 64-bit time: a block starting 01 02 00 00 00 00 00 00 gives 0x0201.
        ASSERT_EQ(block.size(), sent.size() + 8) << i;
        int64_t stamp = 0;
        for (int b = 7; b >= 0; --b) {
            stamp = stamp << 8 | static_cast<unsigned char>(block[static_cast<size_t>(b)]);
        }
        EXPECT_GE(stamp, previous) << i;
        EXPECT_LE(stamp, after) << i;
        previous = stamp;
        EXPECT_TRUE(block.substr(8) == sent) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Preamble, RawRecord, ::testing::Bool(),
    [](const auto& info) { return info.param ? std::string("WithTime") : std::string("Plain"); });

TEST_F(RawReceiver, ReceiveErrorIsLoggedWithTheConnectionAndReceivingGoesOn)
{
    const auto receiver = Make(false);
    {
        testfast::CaptureStream errors(std::cerr);
        // The handler is called directly with an error code, as if a receive had failed. The
        // logged line names the connection and gives the system message.
        receiver->HandleReceiveFrom(boost::asio::error::connection_refused, 0);
        EXPECT_EQ(errors.str(), "Receive error on FUT/Incremental_A: Connection refused\n");
    }
    EXPECT_TRUE(handler_->blocks.empty());
    // A datagram sent afterwards still arrives, which shows that receiving went on after the
    // error.
    sender_->send(kGroup, kPort, "after the error");
    ASSERT_TRUE(ReceiveUntil(1));
    EXPECT_EQ(handler_->blocks[0], "after the error");
}

TEST_F(RawReceiver, SourceSpecificJoinRefusedLikeAPlainOne)
{
    for (const char* source : { "0.0.0.0", "127.0.0.1" }) {
        try {
            Make(false, source, "10.9.9.9");
            ADD_FAILURE() << "the join was accepted, source " << source;
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("set_option: ", 0), 0u) << e.what();
        }
    }
}

} // namespace
