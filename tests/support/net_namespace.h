#pragma once
// Private networks for tests that send real UDP multicast: nothing a test sends leaves the
// namespaces made here, and they vanish with the processes that hold them.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testfast {

// Moves the test program (the calling thread, and every process it starts afterwards) into
// a network namespace of its own: lo up with multicast, 224.0.0.0/4 routed to lo. Call it
// first in a test, before any thread is started. Throws when the namespace cannot be made:
// such tests fail, never skip.
void enterPrivateNetwork();

// Runs a shell command line; throws with the line and its status when it fails.
void runCommand(const std::string& commandLine);
// The same, returning what the command line wrote on standard output.
std::string commandOutput(const std::string& commandLine);

// What ss reports about the UDP sockets bound to the port in the test's network, one socket
// a line followed by its memory line ("skmem:(...,rb<receive buffer>,...)").
std::string udpSocketsOnPort(uint16_t port);

// A second namespace joined to the test's own by a veth pair: here PEER_LOCAL_ADDRESS on
// "brwk0", there PEER_REMOTE_ADDRESS on "brwk1", with multicast routed over the pair, so a
// datagram from there arrives with a source address other than any of ours. Call after
// enterPrivateNetwork. The namespace and both ends of the pair go with the object.
class PeerNamespace
{
public:
    static constexpr const char* LOCAL_ADDRESS = "10.200.0.1";
    static constexpr const char* REMOTE_ADDRESS = "10.200.0.2";

    PeerNamespace();
    ~PeerNamespace();
    PeerNamespace(const PeerNamespace&) = delete;
    PeerNamespace& operator=(const PeerNamespace&) = delete;

    // Runs fn in a child process inside the peer namespace and waits for it; true when fn
    // returned true.
    bool runInside(const std::function<bool()>& fn) const;

private:
    void release();

    pid_t holder_ = -1;
    int release_ = -1;
};

// Sends datagrams to a multicast group out of the interface with the given address.
class MulticastSender
{
public:
    explicit MulticastSender(const std::string& interfaceAddress = "127.0.0.1");
    ~MulticastSender();
    MulticastSender(const MulticastSender&) = delete;
    MulticastSender& operator=(const MulticastSender&) = delete;

    void send(const std::string& group, uint16_t port, const std::string& datagram) const;

private:
    int socket_ = -1;
};

// Receives datagrams of a multicast group joined on the interface with the given address;
// receive() waits at most timeoutMs and returns false when nothing came.
class MulticastListener
{
public:
    MulticastListener(const std::string& group, uint16_t port, const std::string& interfaceAddress = "127.0.0.1");
    ~MulticastListener();
    MulticastListener(const MulticastListener&) = delete;
    MulticastListener& operator=(const MulticastListener&) = delete;

    bool receive(std::string& datagram, int timeoutMs);

private:
    int socket_ = -1;
};

} // namespace testfast
