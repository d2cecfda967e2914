#pragma once
// Live traffic for the tests of the live modes: the bundled sample's datagrams and a sender
// that paces them, bounded in count and time.
#include "support/net_namespace.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testfast {

// The bundled sample's messages in send order, one message a datagram
// ([4-byte sequence number][FAST message]); the first `count` of them when count is given.
std::vector<std::string> SampleDatagrams(size_t count = SIZE_MAX);

// The sample's planned messages first to last, in number order, one a datagram.
std::vector<std::string> PlannedDatagrams(uint32_t first, uint32_t last);

// The datagrams back to back, as a raw dump without time preamble holds them.
std::string Concatenated(const std::vector<std::string>& datagrams);

// The packets count of the last statistics line in a program's output ("<local time>:
// count, speed, burst, net delay, gate delay"); 0 before the first such line.
uint64_t StatisticsCount(const std::string& output);

struct Pace
{
    size_t burst = 25; // datagrams sent back to back
    std::chrono::microseconds gap { 2500 }; // from the start of one burst to the next
    uint64_t window = 200; // most datagrams sent ahead of what the receiver confirmed
    std::chrono::seconds deadline { 120 }; // for the whole life of the sender
};

// Sends multicast datagrams at a bounded pace. Given how many datagrams the receiving program
// has taken so far (for example from its statistics lines), it never runs more than the
// window ahead of it, so a busy machine slows the test down instead of losing datagrams.
// Throws when the deadline has passed.
class PacedSender
{
public:
    using Confirmed = std::function<uint64_t()>;

    explicit PacedSender(Pace pace = {}, Confirmed confirmed = {}, const std::string& interfaceAddress = "127.0.0.1");

    void send(const std::string& group, uint16_t port, const std::string& datagram);
    void sendAll(const std::string& group, uint16_t port, const std::vector<std::string>& datagrams);
    uint64_t sent() const { return sent_; }
    // Waits until the receiver has confirmed count datagrams; false at the deadline.
    bool waitConfirmed(uint64_t count) const;

private:
    Pace pace_;
    Confirmed confirmed_;
    MulticastSender socket_;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::steady_clock::time_point nextBurst_;
    uint64_t sent_ = 0;
};

} // namespace testfast
