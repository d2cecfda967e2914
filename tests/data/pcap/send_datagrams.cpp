// Sends the datagrams of the loopback captures: [4-byte little-endian sequence number][one
// FAST message of template 1 in templates.xml]. Datagram 4 carries a 1600-character symbol,
// longer than the 1500 payload bytes the pcap decoder takes.
#include "support/fast_writer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: send_datagrams <port> <source port>\n");
        return 2;
    }
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::perror("bind");
        return 1;
    }
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const char* symbols[] = { "AAPL", "MSFT", "GAZP", nullptr, "SBER" };
    for (uint32_t seq = 1; seq <= 5; ++seq) {
        std::string symbol = symbols[seq - 1] ? symbols[seq - 1] : std::string(1600, 'L');
        testfast::FastWriter w;
        w.le32(seq).pmap({ true }).u(1).u(seq).u(20261214153000000ull + seq).ascii(symbol);
        if (::sendto(fd, w.data().data(), w.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to)
            != static_cast<ssize_t>(w.size())) {
            std::perror("sendto");
            return 1;
        }
        ::usleep(2000);
    }
    ::close(fd);
    return 0;
}
