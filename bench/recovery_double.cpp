// The two outside ends of the periodic recovery benchmark (bench/recovery_bench.sh), for a
// private network namespace: the incremental feed of the sample templates as multicast
// datagrams at a steady rate, and a replay service on 127.0.0.1 that answers each request
// with the very messages of the feed. Also stamps lines with the monotonic clock.
//   recovery_double serve <tcp port> <group> <udp port> <datagrams per second> <datagrams>
//     Prints "request <begin> <end> <seconds>" when it has sent a request's replies and
//     "sent <datagrams> <seconds>" when the feed is done; serves until it is ended.
//   recovery_double stamp
//     Copies standard input to standard output, each line preceded by "<seconds> ".
//   recovery_double watch <pid>
//     Prints "rss <kB>" with the resident memory of the process every 100 ms while it lives.
#include "support/live_feed.h"
#include "support/replay_service.h"
#include "support/sample_feed.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex gOut;

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Print(const std::string& line)
{
    std::lock_guard lock(gOut);
    std::printf("%.6f %s\n", Seconds(), line.c_str());
    std::fflush(stdout);
}

bool WriteAll(int fd, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The tags of the next FIX message, or empty at the end of the connection.
std::map<std::string, std::string> ReadFix(int fd, std::string& pending)
{
    while (true) {
        const size_t trailer = pending.find(std::string(1, '\x01') + "10=");
        if (trailer != std::string::npos) {
            const size_t end = pending.find('\x01', trailer + 1);
            if (end != std::string::npos) {
                std::map<std::string, std::string> tags;
                size_t start = 0;
                while (start <= trailer) {
                    const size_t soh = pending.find('\x01', start);
                    const std::string field = pending.substr(start, soh - start);
                    const size_t eq = field.find('=');
                    tags[field.substr(0, eq)] = eq == std::string::npos ? "" : field.substr(eq + 1);
                    start = soh + 1;
                }
                pending.erase(0, end + 1);
                return tags;
            }
        }
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return {};
        }
        pending.append(buffer, static_cast<size_t>(n));
    }
}

void Conversation(int fd)
{
    std::string pending;
    for (auto tags = ReadFix(fd, pending); !tags.empty(); tags = ReadFix(fd, pending)) {
        const std::string type = tags["35"];
        if (type == "A") {
            WriteAll(fd, testfast::LogonReply());
        } else if (type == "V") {
            const uint32_t begin = static_cast<uint32_t>(std::stoul(tags["1182"]));
            const uint32_t end = static_cast<uint32_t>(std::stoul(tags["1183"]));
            std::string replies;
            for (uint32_t seq = begin; seq <= end; ++seq) {
                replies += testfast::ReplyFrame(testfast::sample::Encode(testfast::sample::PlanMessage(seq)));
            }
            replies += testfast::LogoutReply(end + 1);
            if (WriteAll(fd, replies)) {
                Print("request " + std::to_string(begin) + " " + std::to_string(end));
            }
        } else if (type == "5") {
            break;
        }
    }
    ::close(fd);
}

void Serve(uint16_t port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 8) != 0) {
        std::perror("replay service");
        std::exit(1);
    }
    while (true) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0) {
            Conversation(fd);
        }
    }
}

void Send(const std::string& group, uint16_t port, uint64_t rate, uint32_t total)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in_addr loopback {};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, group.c_str(), &to.sin_addr);
    const auto start = std::chrono::steady_clock::now();
    constexpr uint32_t kChunk = 10000;
    for (uint32_t first = 1; first <= total; first += kChunk) {
        const uint32_t last = std::min<uint64_t>(total, uint64_t { first } + kChunk - 1);
        uint32_t seq = first;
        for (const std::string& datagram : testfast::PlannedDatagrams(first, last)) {
            const auto due = start + std::chrono::nanoseconds((seq - 1) * 1'000'000'000ULL / rate);
            std::this_thread::sleep_until(due);
            ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            ++seq;
        }
    }
    Print("sent " + std::to_string(total));
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stamp") {
        std::string line;
        while (std::getline(std::cin, line)) {
            Print(line);
        }
        return 0;
    }
    if (mode == "watch" && argc == 3) {
        // Read on the same clock as the other lines, so the samples fall into the checks' span.
        const std::string status = std::string("/proc/") + argv[2] + "/status";
        while (true) {
            std::ifstream in(status);
            std::string line;
            bool found = false;
            while (std::getline(in, line)) {
                if (line.rfind("VmRSS:", 0) == 0) {
                    Print("rss " + std::to_string(std::strtoull(line.c_str() + 6, nullptr, 10)));
                    found = true;
                    break;
                }
            }
            if (!found) {
                return 0; // ended
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (mode != "serve" || argc != 7) {
        std::cerr
            << "usage: recovery_double serve <tcp port> <group> <udp port> <rate> <datagrams> | stamp | watch <pid>\n";
        return 2;
    }
    std::thread service(Serve, static_cast<uint16_t>(std::atoi(argv[2])));
    service.detach();
    std::string go;
    std::getline(std::cin, go); // the program has started
    Send(argv[3], static_cast<uint16_t>(std::atoi(argv[4])), std::strtoull(argv[5], nullptr, 10),
        static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10)));
    while (true) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}
