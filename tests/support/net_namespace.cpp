/*
 * Sets up network namespaces for multicast tests and gives them sockets. It runs shell commands
 * through system and popen, calls unshare for the caller's own namespace, and forks a holder
 * process that keeps a peer namespace alive while ip and nsenter wire a veth pair into it.
 * PeerNamespace keeps the holder's pid and the write end of a pipe the holder blocks on; release
 * undoes both in order, and runInside finds the namespace again through the holder's pid. The
 * senders and listeners own one UDP socket each and throw with errno's text when setting it up
 * fails.
 */
#include "support/net_namespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace testfast {

namespace {

// Reads errno at once, so call it straight after the failing call, before anything else can change
// errno.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

in_addr parseAddress(const std::string& text)
{
    in_addr address {};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) {
        throw std::invalid_argument("not an IPv4 address: " + text);
    }
    return address;
}

} // namespace

void runCommand(const std::string& commandLine)
{
    const int status = std::system(commandLine.c_str());
    // -1 means no shell could be started, and a command ended by a signal is not WIFEXITED; both
    // count as failure, like any nonzero exit code.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("command failed (" + std::to_string(status) + "): " + commandLine);
    }
}

std::string commandOutput(const std::string& commandLine)
{
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr) {
        fail("popen " + commandLine);
    }
    std::string out;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        out.append(chunk, n);
    }
    const int status = ::pclose(pipe);
    // pclose returns the wait status, so the message shows it raw: 256 for a command that exited
    // with 1.
    if (status != 0) {
        throw std::runtime_error("command failed (" + std::to_string(status) + "): " + commandLine);
    }
    return out;
}

std::string udpSocketsOnPort(uint16_t port)
{
    return commandOutput("ss -uamnH 'sport = :" + std::to_string(port) + "'");
}

void enterPrivateNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        fail("unshare(CLONE_NEWNET) (network tests need root or CAP_SYS_ADMIN)");
    }
    // Without this route, multicast sent in the new namespace has no interface to leave by.
    runCommand("ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo");
}

PeerNamespace::PeerNamespace()
{
    // ready carries one byte from the holder saying whether its unshare worked; releasePipe's read
    // end keeps the holder waiting until every write end is closed.
    int ready[2];
    int releasePipe[2];
    if (::pipe(ready) != 0 || ::pipe(releasePipe) != 0) {
        fail("pipe");
    }
    holder_ = ::fork();
    if (holder_ < 0) {
        fail("fork");
    }
    if (holder_ == 0) {
        // Holds the namespace until the parent closes its end of the release pipe.
        ::close(ready[0]);
        ::close(releasePipe[1]);
        const char ok = ::unshare(CLONE_NEWNET) == 0 ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        char c;
        // Returns at end of file, once the parent has closed release_ or has exited.
        while (::read(releasePipe[0], &c, 1) > 0) {}
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(releasePipe[0]);
    release_ = releasePipe[1];
    char ok = '0';
    // A read of 0 bytes means the holder ended before writing, which also counts as not started.
    const bool started = ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::close(ready[0]);
    if (!started) {
        release();
        throw std::runtime_error("the peer namespace could not be made");
    }
    // nsenter -n with the holder's pid runs each command below in the holder's network namespace.
    const std::string inPeer = "nsenter -t " + std::to_string(holder_) + " -n ";
    try {
        // brwk1 is moved into the holder's namespace as the pair is made, so only brwk0 stays in
        // ours.
        runCommand("ip link add brwk0 type veth peer name brwk1 netns " + std::to_string(holder_));
        runCommand(std::string("ip addr add ") + LOCAL_ADDRESS + "/24 dev brwk0 && ip link set brwk0 up multicast on");
        runCommand(inPeer + "ip link set lo up");
        runCommand(inPeer + "ip addr add " + REMOTE_ADDRESS + "/24 dev brwk1");
        runCommand(inPeer + "ip link set brwk1 up multicast on");
        runCommand(inPeer + "ip route add 224.0.0.0/4 dev brwk1");
    } catch (...) {
        release();
        throw;
    }
}

PeerNamespace::~PeerNamespace()
{
    release();
}

void PeerNamespace::release()
{
    // The pair would go with the namespace that holds one end, but not at once.
    (void)std::system("ip link del brwk0 2>/dev/null");
    // Closing the last write end lets the holder exit, so waitpid below returns; both fields reset
    // to -1, so a second call only repeats the link deletion.
    if (release_ >= 0) {
        ::close(release_);
        release_ = -1;
    }
    if (holder_ > 0) {
        int status = 0;
        ::waitpid(holder_, &status, 0);
        holder_ = -1;
    }
}

bool PeerNamespace::runInside(const std::function<bool()>& fn) const
{
    // On a thread of its own rather than in a forked child: a child of this threaded process
    // can hang on a lock (the allocator's) that another thread held at the fork. A network
    // namespace is entered per thread, and what the thread starts inherits it.
    bool ok = false;
    std::thread([&] {
        // Found through /proc, so this works only while the holder lives, before release.
        const std::string path = "/proc/" + std::to_string(holder_) + "/ns/net";
        const int ns = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0) {
            return;
        }
        // setns moves only this thread, which ends right after; any failure leaves ok false.
        const bool entered = ::setns(ns, CLONE_NEWNET) == 0;
        ::close(ns);
        if (!entered) {
            return;
        }
        try {
            ok = fn();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "in the peer namespace: %s\n", e.what());
        }
    }).join();
    return ok;
}

MulticastSender::MulticastSender(const std::string& interfaceAddress)
{
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (socket_ < 0) {
        fail("socket");
    }
    const in_addr interface = parseAddress(interfaceAddress);
    // Picks the outgoing interface by address, e.g. LOCAL_ADDRESS to send over the veth pair
    // rather than lo.
    if (::setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof(interface)) != 0) {
        fail("IP_MULTICAST_IF " + interfaceAddress);
    }
}

MulticastSender::~MulticastSender()
{
    ::close(socket_);
}

void MulticastSender::send(const std::string& group, uint16_t port, const std::string& datagram) const
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr = parseAddress(group);
    const ssize_t sent = ::sendto(
        socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    if (sent != static_cast<ssize_t>(datagram.size())) {
        fail("sendto " + group);
    }
}

MulticastListener::MulticastListener(const std::string& group, uint16_t port, const std::string& interfaceAddress)
{
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (socket_ < 0) {
        fail("socket");
    }
    const int one = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    // Bound to the group address rather than any address, so datagrams for other groups on the
    // same port stay out.
    at.sin_addr = parseAddress(group);
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0) {
        fail("bind " + group);
    }
    ip_mreq membership {};
    membership.imr_multiaddr = parseAddress(group);
    membership.imr_interface = parseAddress(interfaceAddress);
    if (::setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) != 0) {
        fail("IP_ADD_MEMBERSHIP " + group);
    }
}

MulticastListener::~MulticastListener()
{
    ::close(socket_);
}

bool MulticastListener::receive(std::string& datagram, int timeoutMs)
{
    pollfd ready { socket_, POLLIN, 0 };
    // A timeout (0) and an error (-1) both return false and leave datagram unchanged.
    if (::poll(&ready, 1, timeoutMs) != 1) {
        return false;
    }
    char buffer[65536];
    const ssize_t size = ::recv(socket_, buffer, sizeof(buffer), 0);
    if (size < 0) {
        return false;
    }
    datagram.assign(buffer, static_cast<size_t>(size));
    return true;
}

} // namespace testfast
