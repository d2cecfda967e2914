#include "support/silent_resolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "support/net_namespace.h"
#include "support/private_mounts.h"
#include "support/wait_until.h"

namespace testfast {

namespace {

// The message uses errno as it stands when this is called.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Port 53 on loopback is where the written resolver configuration sends every query.
int BoundSocket(int type)
{
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) {
        fail("socket");
    }
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0) {
        ::close(fd);
        fail("bind 127.0.0.1:53");
    }
    return fd;
}

// Connections held open unanswered; more are closed at once, so the server stays bounded.
constexpr size_t kMaxHeld = 64;

} // namespace

SilentResolver::SilentResolver()
{
    enterPrivateMounts();
    enterPrivateNetwork();
    // Long waits and many attempts: a client that waits for the resolver waits for minutes.
    const std::pair<const char*, std::string> files[] = {
        { "/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n" },
        { "/etc/hosts", "127.0.0.1 localhost\n" },
        { "/etc/nsswitch.conf", "passwd: files\ngroup: files\nhosts: files dns\n" },
    };
    try {
        for (const auto& [target, content] : files) {
            // Names the backing file by how many files are already mounted (0, 1, 2), so each
            // target gets its own file in dir_.
            const std::string source = dir_.write(std::to_string(mounted_.size()), content);
            if (::mount(source.c_str(), target, nullptr, MS_BIND, nullptr) != 0) {
                fail(std::string("mount --bind ") + target);
            }
            // Recorded only after the mount succeeds, so Unmount detaches only what is really
            // mounted.
            mounted_.push_back(target);
        }
        udp_ = BoundSocket(SOCK_DGRAM);
        tcp_ = BoundSocket(SOCK_STREAM);
        // The pipe's read end lets the destructor end Serve's poll, which otherwise waits with no
        // timeout.
        if (::listen(tcp_, 16) != 0 || ::pipe(wake_) != 0) {
            fail("listen");
        }
    } catch (...) {
        // Both descriptors start at -1, so only the sockets that were opened get closed.
        for (int fd : { udp_, tcp_ }) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        Unmount();
        throw;
    }
    // Started last, once everything has succeeded, so a throw above never leaves a running thread
    // behind.
    thread_ = std::thread([this] { Serve(); });
}

SilentResolver::~SilentResolver()
{
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    for (const int fd : { udp_, tcp_, wake_[0], wake_[1] }) {
        ::close(fd);
    }
    Unmount();
}

void SilentResolver::Unmount()
{
    // MNT_DETACH detaches the mount even while a file under it is still open.
    for (const std::string& target : mounted_) {
        ::umount2(target.c_str(), MNT_DETACH);
    }
    mounted_.clear();
}

bool SilentResolver::waitForQuery(int timeoutSeconds) const
{
    return WaitUntil([this] { return queries_ > 0; }, timeoutSeconds);
}

void SilentResolver::Serve()
{
    std::vector<int> held;
    while (true) {
        // Rebuilt on each pass, because poll overwrites revents.
        pollfd ready[] = { { udp_, POLLIN, 0 }, { tcp_, POLLIN, 0 }, { wake_[0], POLLIN, 0 } };
        if (::poll(ready, 3, -1) < 0 && errno != EINTR) {
            break;
        }
        // Checked before serving, so shutdown wins even when queries are also pending.
        if (ready[2].revents != 0) {
            break;
        }
        if (ready[0].revents & POLLIN) {
            char query[4096];
            // The datagram is read and discarded, and no reply is sent; a failed recv is not
            // counted.
            if (::recv(udp_, query, sizeof(query), 0) >= 0) {
                ++queries_;
            }
        }
        if (ready[1].revents & POLLIN) {
            const int fd = ::accept(tcp_, nullptr, nullptr);
            if (fd >= 0) {
                ++queries_;
                // A held connection stays open unanswered, so its client keeps waiting.
                // Connections past kMaxHeld are still counted but closed at once.
                if (held.size() < kMaxHeld) {
                    held.push_back(fd);
                } else {
                    ::close(fd);
                }
            }
        }
    }
    for (int fd : held) {
        ::close(fd);
    }
}

} // namespace testfast
