#pragma once
// The bundled sample feed (samples/templates.xml): the planned datagrams of samples/sample.dump
// and samples/sample.pcap, with the gaps, out-of-order and duplicate numbers planted in them.
// Each message is encoded on its own (the receivers reset the dictionary before every
// message), so copy, increment and delta fields start from their initial values in each one.
#include "support/fast_writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testfast::sample {

inline constexpr const char* kGroup = "239.192.70.1";
inline constexpr uint16_t kPort = 16001;
inline constexpr const char* kSource = "10.50.1.15";
inline constexpr uint32_t kCaptureStart = 1772445600; // 2026-03-02 10:00:00 UTC

enum TemplateId : uint32_t { kIncremental = 1, kSnapshot = 2, kHeartbeat = 3, kSequenceReset = 4 };

struct Decimal
{
    int8_t exponent = 0;
    int64_t mantissa = 0;
};

struct Entry
{
    uint32_t updateAction = 0; // 0 new, 1 change, 2 delete
    std::string entryType; // "0" bid, "1" offer, "2" trade
    uint64_t securityId = 0;
    uint32_t rptSeq = 0;
    std::optional<uint32_t> priceLevel;
    std::optional<Decimal> px;
    std::optional<Decimal> size;
    uint32_t entryTime = 0; // HHMMSSmmm
    std::optional<uint32_t> numberOfOrders;
    std::optional<std::string> entryId;
};

struct Message
{
    uint32_t templateId = kIncremental;
    uint32_t msgSeqNum = 0;
    uint64_t sendingTime = 0; // YYYYMMDDHHMMSSmmm
    std::string tradingSession = "MAIN";
    std::vector<Entry> entries;
    // snapshot
    uint32_t lastMsgSeqNumProcessed = 0;
    uint32_t rptSeq = 0;
    uint64_t securityId = 0;
    std::string symbol;
    // sequence reset
    uint32_t newSeqNo = 0;
    // capture time of the datagram, microseconds after kCaptureStart
    uint64_t captureMicros = 0;
};

// Small deterministic generator: the same numbers on every platform and library.
class Random
{
public:
    explicit Random(uint64_t seed)
        : state_(seed)
    {}
    uint64_t next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        uint64_t x = state_ ^ (state_ >> 29);
        return x * 0xBF58476D1CE4E5B9ULL >> 17;
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }

private:
    uint64_t state_;
};

inline uint32_t TimeOfDay(uint64_t msSinceMidnight)
{
    const uint64_t h = msSinceMidnight / 3600000;
    const uint64_t m = msSinceMidnight / 60000 % 60;
    const uint64_t s = msSinceMidnight / 1000 % 60;
    const uint64_t ms = msSinceMidnight % 1000;
    return static_cast<uint32_t>(((h * 100 + m) * 100 + s) * 1000 + ms);
}

inline std::string EncodeIncremental(const Message& m)
{
    FastWriter w;
    const bool sessionSent = m.tradingSession != "MAIN";
    w.pmap({ true, sessionSent }).u(kIncremental).u(m.msgSeqNum).u(m.sendingTime);
    if (sessionSent) {
        w.ascii(m.tradingSession);
    }
    w.u(m.entries.size());
    // Dictionary of this message only: copy, increment and delta previous values.
    std::optional<uint32_t> action, time, rpt;
    std::optional<std::string> type;
    std::optional<uint64_t> security;
    Decimal pxBase, sizeBase;
    auto delta = [&w](const std::optional<Decimal>& d, Decimal& base) {
        if (!d) {
            w.null();
            return;
        }
        w.i(static_cast<int64_t>(d->exponent) - base.exponent, true).i(d->mantissa - base.mantissa);
        base = *d;
    };
    for (const Entry& e : m.entries) {
        const bool actionBit = action != e.updateAction;
        const bool typeBit = type != e.entryType;
        const bool securityBit = security != e.securityId;
        const bool rptBit = !(rpt && *rpt + 1 == e.rptSeq);
        const bool timeBit = time != e.entryTime;
        w.pmap({ actionBit, typeBit, securityBit, rptBit, timeBit });
        if (actionBit) {
            w.u(e.updateAction);
        }
        if (typeBit) {
            w.ascii(e.entryType);
        }
        if (securityBit) {
            w.u(e.securityId, true);
        }
        if (rptBit) {
            w.u(e.rptSeq, true);
        }
        e.priceLevel ? w.u(*e.priceLevel, true) : w.null();
        delta(e.px, pxBase);
        delta(e.size, sizeBase);
        if (timeBit) {
            w.u(e.entryTime);
        }
        e.numberOfOrders ? w.u(*e.numberOfOrders, true) : w.null();
        e.entryId ? w.ascii(*e.entryId, true) : w.null();
        action = e.updateAction;
        type = e.entryType;
        security = e.securityId;
        rpt = e.rptSeq;
        time = e.entryTime;
    }
    return w.str();
}

inline std::string EncodeSnapshot(const Message& m)
{
    FastWriter w;
    w.pmap({ true, false }).u(kSnapshot).u(m.msgSeqNum).u(m.sendingTime).u(m.lastMsgSeqNumProcessed).u(m.rptSeq);
    w.u(m.securityId).ascii(m.symbol).u(m.entries.size());
    std::optional<std::string> type;
    std::optional<uint32_t> time;
    for (const Entry& e : m.entries) {
        const bool typeBit = type != e.entryType;
        const bool timeBit = time != e.entryTime;
        w.pmap({ typeBit, timeBit });
        if (typeBit) {
            w.ascii(e.entryType);
        }
        e.priceLevel ? w.u(*e.priceLevel, true) : w.null();
        e.px ? w.decimal(e.px->exponent, e.px->mantissa, true) : w.null();
        e.size ? w.decimal(e.size->exponent, e.size->mantissa, true) : w.null();
        if (timeBit) {
            w.u(e.entryTime);
        }
        type = e.entryType;
        time = e.entryTime;
    }
    return w.str();
}

inline std::string Encode(const Message& m)
{
    switch (m.templateId) {
    case kIncremental:
        return EncodeIncremental(m);
    case kSnapshot:
        return EncodeSnapshot(m);
    case kSequenceReset:
        return FastWriter().pmap({ true }).u(kSequenceReset).u(m.msgSeqNum).u(m.sendingTime).u(m.newSeqNo).str();
    default:
        return FastWriter().pmap({ true }).u(kHeartbeat).u(m.msgSeqNum).u(m.sendingTime).str();
    }
}

// [4-byte little-endian MsgSeqNum][one FAST message]
inline std::string Datagram(const Message& m)
{
    return FastWriter().le32(m.msgSeqNum).str() + Encode(m);
}

// What is planted in the sample, in terms of MsgSeqNum.
struct Anomalies
{
    static constexpr uint32_t kResetAt = 2800; // SequenceReset, NewSeqNo kNewSeqNo
    static constexpr uint32_t kNewSeqNo = 5000;
    static constexpr uint32_t kLast = 5199;
};

// The content of message MsgSeqNum seq, whatever order it is sent in: a duplicate is the
// same message again, a late one keeps its sending time.
inline Message PlanMessage(uint32_t seq)
{
    static const uint64_t kSecurities[] = { 2110001, 2110002, 2110003, 2110004, 2110005 };
    static const int64_t kMid[] = { 751250, 683400, 1021500, 4567, 98765 }; // price * 10
    Random rnd(0x5A4D504C45ULL ^ (uint64_t { seq } * 0x9E3779B97F4A7C15ULL));
    Message m;
    m.msgSeqNum = seq;
    // Two milliseconds a message from 10:00; numbering after the reset continues the clock.
    const uint64_t nominal = seq >= Anomalies::kNewSeqNo ? seq - Anomalies::kNewSeqNo + Anomalies::kResetAt + 1 : seq;
    const uint64_t msSinceTen = nominal * 2 + rnd.below(2);
    const uint64_t ms = 10ULL * 3600 * 1000 + msSinceTen;
    m.sendingTime = 20260302ULL * 1000000000ULL + TimeOfDay(ms);
    m.captureMicros = msSinceTen * 1000 + 250 + rnd.below(500);
    if (seq == Anomalies::kResetAt) {
        m.templateId = kSequenceReset;
        m.newSeqNo = Anomalies::kNewSeqNo;
        return m;
    }
    if (seq % 50 == 0) {
        m.templateId = kHeartbeat;
        return m;
    }
    const size_t sec = rnd.below(5);
    if (seq % 500 == 251) {
        m.templateId = kSnapshot;
        m.securityId = kSecurities[sec];
        m.symbol = "SMPL" + std::to_string(sec + 1) + "-3.26";
        m.lastMsgSeqNumProcessed = seq - 1;
        m.rptSeq = seq * 2;
        for (uint32_t level = 1; level <= 5; ++level) {
            for (const char* side : { "0", "1" }) {
                Entry e;
                e.entryType = side;
                e.priceLevel = level;
                const int64_t offset = static_cast<int64_t>(level) * 5 * (side[0] == '0' ? -1 : 1);
                e.px = Decimal { -1, kMid[sec] + offset };
                e.size = Decimal { 0, 1 + rnd.below(200) };
                e.entryTime = TimeOfDay(ms - 1);
                m.entries.push_back(e);
            }
        }
        return m;
    }
    // The evening session's messages carry their session id; all others take the initial value.
    if (seq >= 1000 && seq < 1010) {
        m.tradingSession = "EVE";
    }
    const uint32_t count = 1 + rnd.below(5);
    uint32_t rpt = seq * 4;
    for (uint32_t k = 0; k < count; ++k) {
        Entry e;
        e.securityId = kSecurities[sec];
        e.rptSeq = rpt++;
        e.entryTime = TimeOfDay(ms - rnd.below(3));
        const uint32_t kind = rnd.below(10);
        const int64_t px = kMid[sec] + static_cast<int64_t>(rnd.below(41)) - 20;
        if (kind < 2) {
            e.updateAction = 0;
            e.entryType = "2";
            e.px = Decimal { -1, px };
            e.size = Decimal { 0, 1 + rnd.below(50) };
            e.entryId = "T" + std::to_string(seq) + "-" + std::to_string(k);
        } else {
            e.updateAction = kind < 6 ? 1 : (kind < 8 ? 0 : 2);
            e.entryType = rnd.below(2) == 0 ? "0" : "1";
            e.priceLevel = 1 + rnd.below(5);
            e.px = Decimal { -1, px };
            if (e.updateAction != 2) {
                e.size = Decimal { 0, 1 + rnd.below(500) };
                e.numberOfOrders = 1 + rnd.below(20);
            }
        }
        m.entries.push_back(e);
    }
    return m;
}

// The MsgSeqNums of the sample in the order they are sent, with the planted faults:
// gaps 400-402, 1234, 2500-2509; 1601/1602 swapped; 2000 twice; 2600 late after 2605;
// a SequenceReset at 2800 to 5000.
inline std::vector<uint32_t> SendOrder()
{
    std::vector<uint32_t> order;
    for (uint32_t seq = 1; seq < Anomalies::kResetAt; ++seq) {
        if ((seq >= 400 && seq <= 402) || seq == 1234 || (seq >= 2500 && seq <= 2509)) {
            continue;
        }
        if (seq == 1601) {
            order.push_back(1602);
            order.push_back(1601);
            continue;
        }
        if (seq == 1602 || seq == 2600) {
            continue;
        }
        order.push_back(seq);
        if (seq == 2000) {
            order.push_back(2000);
        }
        if (seq == 2605) {
            order.push_back(2600);
        }
    }
    order.push_back(Anomalies::kResetAt);
    for (uint32_t seq = Anomalies::kNewSeqNo; seq <= Anomalies::kLast; ++seq) {
        order.push_back(seq);
    }
    return order;
}

// Every message of the sample in send order, captured in that order.
inline std::vector<Message> SampleMessages()
{
    std::vector<Message> out;
    uint64_t lastCapture = 0;
    for (uint32_t seq : SendOrder()) {
        Message m = PlanMessage(seq);
        if (m.captureMicros <= lastCapture) {
            m.captureMicros = lastCapture + 50;
        }
        lastCapture = m.captureMicros;
        out.push_back(std::move(m));
    }
    return out;
}

} // namespace testfast::sample
