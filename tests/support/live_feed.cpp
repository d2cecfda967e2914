/*
 * Builds the datagram lists that live-mode tests send, reads the packet count back from a
 * program's statistics output, and paces multicast sending against that count. PacedSender checks
 * its pace, window and deadline once at the start of each burst. Before every datagram it checks
 * the deadline again. The Confirmed callback it was given reports how far the receiver has got,
 * and waitConfirmed polls it until the receiver catches up.
 */
#include "support/live_feed.h"

#include "support/sample_feed.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testfast {

std::vector<std::string> SampleDatagrams(size_t count)
{
    std::vector<std::string> out;
    for (const sample::Message& m : sample::SampleMessages()) {
        // Because count defaults to SIZE_MAX, the default call returns every sample message.
        if (out.size() == count) {
            break;
        }
        out.push_back(sample::Datagram(m));
    }
    return out;
}

std::vector<std::string> PlannedDatagrams(uint32_t first, uint32_t last)
{
    std::vector<std::string> out;
    // The bounds are inclusive, so first 3 and last 5 give three datagrams, and first greater than
    // last gives none.
    for (uint32_t seq = first; seq <= last; ++seq) {
        out.push_back(sample::Datagram(sample::PlanMessage(seq)));
    }
    return out;
}

std::string Concatenated(const std::vector<std::string>& datagrams)
{
    std::string out;
    for (const std::string& d : datagrams) {
        out += d;
    }
    return out;
}

uint64_t StatisticsCount(const std::string& output)
{
    uint64_t count = 0;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        // The numbers follow the last ": " in the line. A line that does not yield all five
        // numbers leaves the count as it was, so the last well-formed line decides the result.
        const size_t numbers = line.rfind(": ");
        unsigned long long taken = 0;
        unsigned long long speed = 0;
        unsigned long long burst = 0;
        double netDelay = 0;
        double gateDelay = 0;
        if (numbers != std::string::npos
            && std::sscanf(line.c_str() + numbers + 2, "%llu, %llu, %llu, %lf, %lf", &taken, &speed, &burst, &netDelay,
                   &gateDelay)
                == 5) {
            count = taken;
        }
    }
    return count;
}

PacedSender::PacedSender(Pace pace, Confirmed confirmed, const std::string& interfaceAddress)
    : pace_(pace)
    , confirmed_(std::move(confirmed))
    , socket_(interfaceAddress)
    , deadline_(std::chrono::steady_clock::now() + pace.deadline)
    , nextBurst_(std::chrono::steady_clock::now())
{}

void PacedSender::send(const std::string& group, uint16_t port, const std::string& datagram)
{
    // A new burst first waits until the receiver is no more than the window behind. With burst 25
    // and window 200, the burst starting at sent_ 200 needs 25 confirmed.
    if (sent_ % pace_.burst == 0) {
        if (confirmed_ && sent_ + pace_.burst > pace_.window && !waitConfirmed(sent_ + pace_.burst - pace_.window)) {
            throw std::runtime_error("the receiver confirmed " + std::to_string(confirmed_()) + " of "
                + std::to_string(sent_) + " datagrams before the deadline");
        }
        // The pace itself: a burst at most every gap.
        std::this_thread::sleep_until(nextBurst_);
        // Taking the later of the planned time and now stops a late burst from letting the
        // following bursts go back to back to catch up.
        nextBurst_ = std::max(nextBurst_ + pace_.gap, std::chrono::steady_clock::now());
    }
    if (std::chrono::steady_clock::now() > deadline_) {
        throw std::runtime_error("the sender ran past its deadline");
    }
    socket_.send(group, port, datagram);
    ++sent_;
}

void PacedSender::sendAll(const std::string& group, uint16_t port, const std::vector<std::string>& datagrams)
{
    for (const std::string& d : datagrams) {
        send(group, port, d);
    }
}

bool PacedSender::waitConfirmed(uint64_t count) const
{
    if (!confirmed_) {
        throw std::logic_error("the sender has no confirmation to wait for");
    }
    // Polls every 2 ms against the same deadline that was set in the constructor.
    while (confirmed_() < count) {
        if (std::chrono::steady_clock::now() > deadline_) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace testfast
