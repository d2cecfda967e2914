#pragma once
// Reproducible market-data mix for bench/templates.xml: incremental refreshes of 1 to 6
// entries (about 2.5 on average) and some heartbeats, each encoded as a self-contained FAST
// message (the receiver resets the dictionary before every message), plus the datagram form
// [4-byte little-endian sequence number][message] of the live feeds.
// Message N depends only on the seed and N, so any range can be produced on its own.
#include "support/fast_writer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace benchmix {

inline constexpr uint64_t kDefaultSeed = 0x4D44'5F46'4153'5431ULL;
inline constexpr uint32_t kIncrementalRefreshId = 12;
inline constexpr uint32_t kHeartbeatId = 6;

// One entry of MDEntries as the decoder must deliver it.
struct Entry
{
    uint32_t updateAction = 0;
    std::string entryType;
    uint32_t securityId = 0;
    std::string symbol;
    uint32_t rptSeq = 0;
    std::optional<std::pair<int8_t, int64_t>> px; // exponent, mantissa
    std::optional<std::pair<int8_t, int64_t>> size; // exponent, mantissa
    uint32_t entryTime = 0; // HHMMSSmmm
    std::optional<std::string> tradingSessionId;
    std::optional<uint32_t> numberOfOrders;
    std::optional<std::string> entryId;
};

// One message of the mix: a heartbeat has no entries and no LastFragment.
struct Message
{
    bool heartbeat = false;
    uint32_t msgSeqNum = 0;
    uint64_t sendingTime = 0; // YYYYMMDDHHMMSSmmm
    std::optional<uint32_t> lastFragment;
    std::vector<Entry> entries;
};

class MarketDataMix
{
public:
    explicit MarketDataMix(uint64_t seed = kDefaultSeed)
        : seed_(seed)
    {}

    // The logical content of message number seqNum.
    Message plan(uint32_t seqNum) const
    {
        Random rnd(seed_ ^ (uint64_t { seqNum } * 0x9E37'79B9'7F4A'7C15ULL));
        Message m;
        m.msgSeqNum = seqNum;
        // Five messages a millisecond from 10:00 for eight hours, then round again.
        uint64_t ms = (seqNum / 5) % (8ULL * 3600 * 1000);
        uint32_t timeOfDay = hhmmssmmm(10 * 3600 * 1000ULL + ms);
        m.sendingTime = 20261214ULL * 1000000000ULL + timeOfDay;
        if (rnd.below(16) == 0) {
            m.heartbeat = true;
            return m;
        }
        if (rnd.below(10) < 3) {
            m.lastFragment = static_cast<uint32_t>(rnd.below(2));
        }
        static constexpr std::array<uint32_t, 6> countWeights { 30, 25, 20, 12, 8, 5 };
        size_t count = 1 + rnd.pick(countWeights);
        size_t sec = rnd.below(kSecurities.size());
        uint32_t entryTime = timeOfDay - static_cast<uint32_t>(rnd.below(3));
        for (size_t k = 0; k < count; ++k) {
            if (k > 0 && rnd.below(10) < 3) {
                sec = rnd.below(kSecurities.size());
            }
            const Security& s = kSecurities[sec];
            Entry e;
            static constexpr std::array<uint32_t, 3> actionWeights { 40, 40, 20 };
            e.updateAction = static_cast<uint32_t>(rnd.pick(actionWeights));
            static constexpr std::array<uint32_t, 4> typeWeights { 42, 42, 12, 4 };
            static constexpr std::array<char, 4> types { '0', '1', '2', 'J' };
            e.entryType = std::string(1, types[rnd.pick(typeWeights)]);
            e.securityId = s.id;
            e.symbol = s.symbol;
            // Consecutive numbers per security within a message, so increment mostly elides.
            e.rptSeq = seqNum * 4 + static_cast<uint32_t>(sec) * 7 + static_cast<uint32_t>(k);
            if (e.entryType != "J") {
                int64_t ticks = static_cast<int64_t>(rnd.below(101)) - 50;
                e.px = std::make_pair(s.priceExponent, s.price + ticks * s.tick);
                if (e.updateAction != 2) {
                    int64_t lots = rnd.below(4) == 0 ? 1 + static_cast<int64_t>(rnd.below(5000))
                                                     : 1 + static_cast<int64_t>(rnd.below(100));
                    e.size = std::make_pair(s.sizeExponent, lots);
                }
            }
            entryTime += static_cast<uint32_t>(rnd.below(2));
            e.entryTime = entryTime;
            uint64_t session = rnd.below(100);
            if (session < 90) {
                e.tradingSessionId = "TQBR";
            } else if (session < 97) {
                e.tradingSessionId = "SMAL";
            }
            if (rnd.below(10) < 6) {
                e.numberOfOrders = 1 + static_cast<uint32_t>(rnd.below(40));
            }
            if (e.entryType == "0" || e.entryType == "1") {
                if (rnd.below(2) == 0) {
                    e.entryId = std::to_string(10000000 + rnd.below(90000000));
                }
            }
            m.entries.push_back(std::move(e));
        }
        return m;
    }

    // The FAST bytes of a message, as the decoder with a fresh dictionary expects them.
    static std::vector<uint8_t> encode(const Message& m)
    {
        testfast::FastWriter w;
        w.pmap({ true });
        if (m.heartbeat) {
            w.u(kHeartbeatId).u(m.msgSeqNum).u(m.sendingTime);
            return w.data();
        }
        w.u(kIncrementalRefreshId).u(m.msgSeqNum).u(m.sendingTime);
        if (m.lastFragment) {
            w.u(*m.lastFragment, true);
        } else {
            w.null();
        }
        w.u(m.entries.size());
        EntryDictionary dict;
        for (const Entry& e : m.entries) {
            encodeEntry(e, dict, w);
        }
        return w.data();
    }

    std::vector<uint8_t> message(uint32_t seqNum) const { return encode(plan(seqNum)); }

    // [4-byte little-endian sequence number][message], the payload of one feed datagram.
    std::vector<uint8_t> datagram(uint32_t seqNum) const
    {
        testfast::FastWriter w;
        w.le32(seqNum).raw(message(seqNum));
        return w.data();
    }

private:
    struct Security
    {
        uint32_t id;
        const char* symbol;
        int8_t priceExponent;
        int64_t price; // mantissa
        int64_t tick;
        int8_t sizeExponent;
    };
    static constexpr std::array<Security, 12> kSecurities { {
        { 1001, "SBER", -2, 27450, 1, 0 },
        { 1002, "GAZP", -2, 16320, 1, 0 },
        { 1003, "LKOH", -1, 72505, 5, 0 },
        { 1004, "GMKN", -1, 163420, 2, 0 },
        { 1005, "YNDX", -1, 25875, 5, 0 },
        { 1006, "ROSN", -2, 56430, 5, 0 },
        { 1007, "VTBR", -6, 23415, 5, 0 },
        { 1008, "MGNT", 0, 6210, 1, 0 },
        { 1009, "USD000UTSTOM", -4, 912550, 25, -3 },
        { 1010, "EUR_RUB__TOM", -4, 993100, 25, -3 },
        { 1011, "SU26238RMFS4", -3, 62150, 1, 0 },
        { 1012, "AFLT", -2, 4188, 1, 0 },
    } };

    // splitmix64: the same numbers on every platform and library.
    class Random
    {
    public:
        explicit Random(uint64_t state)
            : state_(state)
        {}
        uint64_t next()
        {
            uint64_t z = (state_ += 0x9E37'79B9'7F4A'7C15ULL);
            z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBULL;
            return z ^ (z >> 31);
        }
        uint64_t below(uint64_t n) { return next() % n; }
        template <size_t N>
        size_t pick(const std::array<uint32_t, N>& weights)
        {
            uint32_t total = 0;
            for (uint32_t w : weights) {
                total += w;
            }
            uint64_t r = below(total);
            for (size_t k = 0; k < N; ++k) {
                if (r < weights[k]) {
                    return k;
                }
                r -= weights[k];
            }
            return N - 1;
        }

    private:
        uint64_t state_;
    };

    static uint32_t hhmmssmmm(uint64_t msOfDay)
    {
        uint64_t h = msOfDay / 3600000, m = msOfDay / 60000 % 60, s = msOfDay / 1000 % 60;
        return static_cast<uint32_t>(((h * 100 + m) * 100 + s) * 1000 + msOfDay % 1000);
    }

    // The encoder's mirror of the decoder's dictionary entries used by MDEntries, fresh for
    // every message. An empty optional is an undefined entry.
    struct EntryDictionary
    {
        std::optional<uint32_t> updateAction;
        std::optional<std::string> entryType;
        std::optional<uint32_t> securityId;
        std::optional<std::optional<std::string>> symbol; // inner empty: null
        std::optional<uint32_t> rptSeq;
        int8_t pxExponent = 0; // delta bases start at 0 without an initial value
        int64_t pxMantissa = 0;
        std::optional<int32_t> sizeExponent = 0; // copy with initial value 0; empty: null
        int64_t sizeMantissa = 0;
        uint32_t entryTime = 0;
    };

    static void encodeEntry(const Entry& e, EntryDictionary& d, testfast::FastWriter& out)
    {
        std::vector<bool> bits;
        testfast::FastWriter f;

        // MDUpdateAction, copy, mandatory.
        bool send = d.updateAction != e.updateAction;
        bits.push_back(send);
        if (send) {
            f.u(e.updateAction);
            d.updateAction = e.updateAction;
        }
        // MDEntryType, copy, mandatory ASCII.
        send = d.entryType != e.entryType;
        bits.push_back(send);
        if (send) {
            f.ascii(e.entryType);
            d.entryType = e.entryType;
        }
        // SecurityID, copy, mandatory; SecurityIDSource is a constant and takes no bit.
        send = d.securityId != e.securityId;
        bits.push_back(send);
        if (send) {
            f.u(e.securityId);
            d.securityId = e.securityId;
        }
        // Symbol, copy, optional (every entry of the mix carries one).
        send = !d.symbol || *d.symbol != std::optional<std::string>(e.symbol);
        bits.push_back(send);
        if (send) {
            f.ascii(e.symbol, true);
            d.symbol = std::optional<std::string>(e.symbol);
        }
        // RptSeq, increment, mandatory.
        send = !(d.rptSeq && *d.rptSeq + 1 == e.rptSeq);
        bits.push_back(send);
        if (send) {
            f.u(e.rptSeq);
        }
        d.rptSeq = e.rptSeq;
        // MDEntryPx, single-field decimal, delta, optional: nullable exponent delta.
        if (e.px) {
            f.i(static_cast<int64_t>(e.px->first) - d.pxExponent, true);
            f.i(e.px->second - d.pxMantissa);
            d.pxExponent = e.px->first;
            d.pxMantissa = e.px->second;
        } else {
            f.null();
        }
        // MDEntrySize, separate form: exponent copy (initial 0, optional), mantissa delta.
        if (e.size) {
            send = d.sizeExponent != std::optional<int32_t>(e.size->first);
            bits.push_back(send);
            if (send) {
                f.i(e.size->first, true);
                d.sizeExponent = e.size->first;
            }
            f.i(e.size->second - d.sizeMantissa);
            d.sizeMantissa = e.size->second;
        } else {
            send = d.sizeExponent.has_value();
            bits.push_back(send);
            if (send) {
                f.null();
                d.sizeExponent.reset();
            }
        }
        // MDEntryTime, delta, mandatory.
        f.i(static_cast<int64_t>(e.entryTime) - static_cast<int64_t>(d.entryTime));
        d.entryTime = e.entryTime;
        // TradingSessionID, default "TQBR", optional: no dictionary.
        send = e.tradingSessionId != std::optional<std::string>("TQBR");
        bits.push_back(send);
        if (send) {
            if (e.tradingSessionId) {
                f.ascii(*e.tradingSessionId, true);
            } else {
                f.null();
            }
        }
        // NumberOfOrders and MDEntryID, no operator, optional.
        if (e.numberOfOrders) {
            f.u(*e.numberOfOrders, true);
        } else {
            f.null();
        }
        if (e.entryId) {
            f.ascii(*e.entryId, true);
        } else {
            f.null();
        }
        out.pmap(bits).raw(f.data());
    }

    uint64_t seed_;
};

} // namespace benchmix
