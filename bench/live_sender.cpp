// Sends the codec benchmark's market-data mix (bench/templates.xml) as multicast datagrams
// [4-byte sequence number][message], numbers 1 to rate * seconds in order, at a steady rate.
// Messages are made ahead of time by worker threads, so making them does not slow the sending.
//   live_sender <group> <port> <datagrams per second> <seconds> [interface address, default 127.0.0.1]
// Prints: sent=<datagrams> bytes=<bytes> seconds=<time taken>
#include "market_data_mix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Consecutive datagrams back to back, with where each one ends.
struct Chunk
{
    std::vector<uint8_t> bytes;
    std::vector<size_t> ends;
};

// Makes chunks of kChunk datagrams on worker threads, at most kAhead chunks ahead of the sender.
class Maker
{
public:
    // kChunk datagrams make one chunk; kAhead bounds how many chunks the workers may run past the
    // last one taken.
    static constexpr uint64_t kChunk = 4096;
    static constexpr uint64_t kAhead = 16;

    // chunks_ rounds up: a total of 10000 gives 3 chunks, the last holding datagrams 8193 to
    // 10000.
    Maker(uint64_t total, unsigned workers)
        : total_(total)
        , chunks_((total + kChunk - 1) / kChunk)
    {
        for (unsigned w = 0; w < workers; ++w) {
            // Worker w makes chunks w, w + workers, and so on, so each chunk has exactly one
            // maker.
            threads_.emplace_back([this, w, workers] { Work(w, workers); });
        }
    }

    // Sets stop_ under the lock and wakes every worker. A waiting worker returns at once, while
    // one that is making a chunk finishes it and returns at its next wait; only then do the joins
    // complete.
    ~Maker()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (auto& t : threads_) {
            t.join();
        }
    }

    // Chunk k, waiting for it when it is not made yet.
    Chunk Take(uint64_t k)
    {
        // Take must be called with k equal to 0, 1, 2 and so on, in order: taken_ becomes k + 1,
        // which lets the workers start chunks up to k + kAhead.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ready_.count(k) != 0; });
        Chunk chunk = std::move(ready_[k]);
        ready_.erase(k);
        taken_ = k + 1;
        // Wakes workers that are held back by the kAhead limit.
        changed_.notify_all();
        return chunk;
    }

private:
    void Work(unsigned first, unsigned step)
    {
        const benchmix::MarketDataMix mix;
        for (uint64_t k = first; k < chunks_; k += step) {
            {
                std::unique_lock lock(mutex_);
                // Waits while chunk k is too far ahead; for example, with taken_ at 0 and kAhead
                // at 16, only chunks 0 to 15 may be made.
                changed_.wait(lock, [&] { return stop_ || k < taken_ + kAhead; });
                if (stop_) {
                    return;
                }
            }
            Chunk chunk;
            const uint64_t end = std::min(total_, (k + 1) * kChunk);
            // Chunk k covers message numbers k * kChunk + 1 to end, so chunk 1 covers 4097 to
            // 8192.
            for (uint64_t seq = k * kChunk + 1; seq <= end; ++seq) {
                const std::vector<uint8_t> d = mix.datagram(static_cast<uint32_t>(seq));
                chunk.bytes.insert(chunk.bytes.end(), d.begin(), d.end());
                // Datagram i spans from ends[i - 1] (or 0 for the first) to ends[i].
                chunk.ends.push_back(chunk.bytes.size());
            }
            {
                std::lock_guard lock(mutex_);
                ready_[k] = std::move(chunk);
            }
            changed_.notify_all();
        }
    }

    const uint64_t total_;
    const uint64_t chunks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint64_t, Chunk> ready_;
    uint64_t taken_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

bool ReadNumber(const char* text, uint64_t max, uint64_t& value)
{
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    // Accepts only a whole decimal number from 1 to max.
    return end != text && *end == '\0' && value > 0 && value <= max;
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t port = 0;
    uint64_t rate = 0;
    uint64_t seconds = 0;
    // The port may be up to 65535, the rate up to 10000000 per second and the duration up to 3600
    // seconds; an optional fifth argument names the interface.
    if ((argc != 5 && argc != 6) || !ReadNumber(argv[2], 65535, port) || !ReadNumber(argv[3], 10000000, rate)
        || !ReadNumber(argv[4], 3600, seconds)) {
        std::cerr << "usage: live_sender <group> <port> <datagrams per second> <seconds> [interface address]\n";
        return 2;
    }
    const char* interfaceAddress = argc == 6 ? argv[5] : "127.0.0.1";
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    in_addr interface {};
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    // IP_MULTICAST_IF picks the local interface that outgoing multicast datagrams leave by.
    if (s < 0 || ::inet_pton(AF_INET, interfaceAddress, &interface) != 1
        || ::inet_pton(AF_INET, argv[1], &to.sin_addr) != 1
        || ::setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) != 0) {
        std::cerr << "cannot send to " << argv[1] << " from " << interfaceAddress << ": " << std::strerror(errno)
                  << "\n";
        return 1;
    }

    const uint64_t total = rate * seconds;
    // Half the hardware threads, kept between 2 and 4; when hardware_concurrency reports 0, this
    // gives 2.
    const unsigned workers = std::max(2u, std::min(4u, std::thread::hardware_concurrency() / 2));
    Maker maker(total, workers);
    constexpr size_t kBatch = 32;
    std::vector<mmsghdr> messages(kBatch);
    std::vector<iovec> parts(kBatch);
    uint64_t sent = 0;
    uint64_t bytes = 0;
    Chunk chunk;
    size_t inChunk = 0;
    uint64_t nextChunk = 0;
    const auto start = std::chrono::steady_clock::now();
    while (sent < total) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Datagrams that should have gone out by now, capped at total. For example, at a rate of
        // 1000 with 0.0105 s elapsed, this is 10 + 1 = 11; the + 1 lets the first datagram go at
        // time zero.
        const auto due = std::min<uint64_t>(total, static_cast<uint64_t>(elapsed * static_cast<double>(rate)) + 1);
        if (sent >= due) {
            // Ahead of schedule: sleep briefly, then recompute what is due.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            continue;
        }
        size_t n = 0;
        while (n < kBatch && sent + n < due) {
            // Also true at the start, when chunk is empty, so the first pass takes chunk 0.
            if (inChunk == chunk.ends.size()) {
                chunk = maker.Take(nextChunk++);
                inChunk = 0;
            }
            // A datagram starts where the one before it in the chunk ends.
            const size_t begin = inChunk == 0 ? 0 : chunk.ends[inChunk - 1];
            parts[n].iov_base = chunk.bytes.data() + begin;
            parts[n].iov_len = chunk.ends[inChunk] - begin;
            messages[n] = {};
            messages[n].msg_hdr.msg_name = &to;
            messages[n].msg_hdr.msg_namelen = sizeof to;
            messages[n].msg_hdr.msg_iov = &parts[n];
            messages[n].msg_hdr.msg_iovlen = 1;
            ++inChunk;
            ++n;
            // A batch never spans two chunks: the next chunk may replace this one's bytes.
            if (inChunk == chunk.ends.size()) {
                break;
            }
        }
        size_t done = 0;
        while (done < n) {
            const int r = ::sendmmsg(s, messages.data() + done, static_cast<unsigned>(n - done), 0);
            if (r < 0) {
                // These errors are retried at once with the same remaining messages; a partial
                // send, where r is below n - done, resumes from done.
                if (errno == ENOBUFS || errno == EAGAIN || errno == EINTR) {
                    continue;
                }
                std::cerr << "sendmmsg: " << std::strerror(errno) << "\n";
                return 1;
            }
            for (int i = 0; i < r; ++i) {
                // bytes counts only the datagrams the kernel accepted.
                bytes += parts[done + static_cast<size_t>(i)].iov_len;
            }
            done += static_cast<size_t>(r);
        }
        sent += n;
    }
    const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(s);
    std::printf("sent=%llu bytes=%llu seconds=%.3f\n", static_cast<unsigned long long>(sent),
        static_cast<unsigned long long>(bytes), taken);
    return 0;
}
