// Decoding throughput of the market-data mix: the templates of bench/templates.xml, each
// message decoded from a fresh dictionary through the generic message builder into the
// message model, as the live receiver does, with a consumer that does nothing.
#include "bench/market_data_mix.h"
#include "support/quiet_consumer.h"

#include "Fast/Codecs/Decoder.h"
#include "Fast/Codecs/XMLTemplateParser.h"
#include "Fast/Messages/GenericMessageBuilder.h"
#include "Fast/Messages/Sequence.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Found next to this source file through __FILE__, so the templates are read from the source tree
// whatever the working directory is.
const std::filesystem::path kTemplatesFile = std::filesystem::path(__FILE__).parent_path() / "templates.xml";
constexpr uint32_t kFirstSeqNum = 10'000'000; // feeds run in the millions by mid-session
// Messages per batch; one benchmark iteration decodes all of them.
constexpr size_t kBatch = 4096;

// Any exception from parsing reaches main's handler, which exits with status 1.
Fast::Codecs::TemplateRegistryPtr loadTemplates()
{
    std::ifstream in(kTemplatesFile, std::ios::binary);
    Fast::Codecs::XMLTemplateParser parser;
    return parser.parse(in);
}

// The messages back to back in one buffer, as datagrams arrive in receive buffers.
struct Batch
{
    std::vector<uint8_t> bytes;
    std::vector<size_t> offsets; // one more than messages: the end of the last
    std::vector<benchmix::Message> plans;

    // Plans and encodes count messages numbered upward from kFirstSeqNum, so message k spans
    // offsets[k] to offsets[k+1] in bytes. The plans are kept so checkMix can compare each decoded
    // message with its plan.
    explicit Batch(size_t count)
    {
        benchmix::MarketDataMix mix;
        offsets.push_back(0);
        for (size_t k = 0; k < count; ++k) {
            plans.push_back(mix.plan(kFirstSeqNum + static_cast<uint32_t>(k)));
            std::vector<uint8_t> m = benchmix::MarketDataMix::encode(plans.back());
            bytes.insert(bytes.end(), m.begin(), m.end());
            offsets.push_back(bytes.size());
        }
    }
    size_t size() const { return plans.size(); }
};

// Writes a decimal in one canonical form so that equal values compare equal whatever scale they
// were sent with. Trailing zeros move into the exponent, and zero always prints as 0e0. Example:
// mantissa 1500 with exponent -2 drops a zero twice and prints 15e0.
void appendDecimal(std::string& out, int64_t mantissa, int exponent)
{
    while (mantissa != 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    if (mantissa == 0) {
        exponent = 0;
    }
    out += std::to_string(mantissa) + "e" + std::to_string(exponent);
}

// A canonical text of a decoded field set, to compare with the generator's plan.
void render(const Fast::Messages::FieldSet& set, std::string& out)
{
    using Fast::ValueType;
    // Fields are written as name=value; in field order, so the plan text must list the fields in
    // the same order.
    for (const Fast::Messages::MessageField& mf : set) {
        out += mf.getIdentity().getName();
        out += '=';
        const Fast::Messages::Field& f = *mf.getField();
        switch (f.getType()) {
        case ValueType::INT8:
        case ValueType::INT16:
        case ValueType::INT32:
        case ValueType::INT64:
            out += std::to_string(f.toSignedInteger());
            break;
        case ValueType::UINT8:
        case ValueType::UINT16:
        case ValueType::UINT32:
        case ValueType::UINT64:
            out += std::to_string(f.toUnsignedInteger());
            break;
        case ValueType::DECIMAL: {
            Fast::Decimal d = f.toDecimal();
            appendDecimal(out, d.getMantissa(), d.getExponent());
            break;
        }
        case ValueType::ASCII:
        case ValueType::UTF8:
        case ValueType::BYTEVECTOR:
            // Appends by size, so the text is taken as the field's full length rather than up to a
            // zero byte.
            out.append(f.toString().c_str(), f.toString().size());
            break;
        // Entries are rendered recursively, each one in braces inside brackets, matching the
        // plan's MDEntries=[{...}] layout.
        case ValueType::SEQUENCE:
            out += '[';
            for (const auto& entry : *f.toSequence()) {
                out += '{';
                render(*entry, out);
                out += '}';
            }
            out += ']';
            break;
        // An unhandled type prints ? and its type name, so it shows up in the mismatch report.
        default:
            out += "?" + Fast::ValueType::typeName(f.getType());
        }
        out += ';';
    }
}

// The expected text for a plan, in the same layout as the decoded one. A heartbeat stops after the
// four header fields, and the plan's optional members are written only when they are set.
std::string render(const benchmix::Message& m)
{
    std::string out = m.heartbeat ? "MessageType=0;" : "MessageType=X;";
    // ApplVerID and SecurityIDSource are written as fixed text, so the decoded values of those
    // fields must render exactly like this.
    out += "ApplVerID=9;MsgSeqNum=" + std::to_string(m.msgSeqNum) + ";SendingTime=" + std::to_string(m.sendingTime)
        + ";";
    if (m.heartbeat) {
        return out;
    }
    if (m.lastFragment) {
        out += "LastFragment=" + std::to_string(*m.lastFragment) + ";";
    }
    out += "MDEntries=[";
    for (const benchmix::Entry& e : m.entries) {
        out += "{MDUpdateAction=" + std::to_string(e.updateAction) + ";MDEntryType=" + e.entryType
            + ";SecurityID=" + std::to_string(e.securityId) + ";SecurityIDSource=8;Symbol=" + e.symbol
            + ";RptSeq=" + std::to_string(e.rptSeq) + ";";
        if (e.px) {
            out += "MDEntryPx=";
            // The pair's first member is passed as the exponent and its second as the mantissa.
            appendDecimal(out, e.px->second, e.px->first);
            out += ";";
        }
        if (e.size) {
            out += "MDEntrySize=";
            appendDecimal(out, e.size->second, e.size->first);
            out += ";";
        }
        out += "MDEntryTime=" + std::to_string(e.entryTime) + ";";
        if (e.tradingSessionId) {
            out += "TradingSessionID=" + *e.tradingSessionId + ";";
        }
        if (e.numberOfOrders) {
            out += "NumberOfOrders=" + std::to_string(*e.numberOfOrders) + ";";
        }
        if (e.entryId) {
            out += "MDEntryID=" + *e.entryId + ";";
        }
        out += "}";
    }
    return out + "];";
}

class CheckingConsumer : public testfast::QuietConsumer
{
public:
    // Keeps the template id and the rendered text of the last message, for checkMix to read after
    // decodeMessage returns.
    bool consumeMessage(Fast::template_id_t templateId, Fast::Messages::Message& message) override
    {
        lastTemplateId = templateId;
        text.clear();
        render(message, text);
        return true;
    }
    Fast::template_id_t lastTemplateId = 0;
    std::string text;
};

// Decodes the batch once and compares every message with what the generator meant, so the
// figures are those of a decoder that is right about this mix.
void checkMix(const Batch& batch, const Fast::Codecs::TemplateRegistryPtr& registry)
{
    CheckingConsumer consumer;
    // Uses the same builder arguments as the benchmark, so the path that is checked is the path
    // that is timed.
    Fast::Codecs::GenericMessageBuilder builder(consumer, true);
    Fast::Codecs::Decoder decoder(registry);
    testfast::MemorySource source;
    for (size_t k = 0; k < batch.size(); ++k) {
        const benchmix::Message& plan = batch.plans[k];
        size_t size = batch.offsets[k + 1] - batch.offsets[k];
        source.setBytes(batch.bytes.data() + batch.offsets[k], size);
        // Cleared first, so a message that never reaches the consumer compares as empty text
        // rather than as the previous message's text.
        consumer.text.clear();
        // Resetting before each message, as the timed loop does, keeps state left by the previous
        // message out of this decode.
        decoder.reset(true);
        decoder.decodeMessage(source, builder);
        std::string expected = render(plan);
        Fast::template_id_t expectedId = plan.heartbeat ? benchmix::kHeartbeatId : benchmix::kIncrementalRefreshId;
        // Fails on a differing text, on the wrong template, or on a decode that read more or fewer
        // bytes than the message holds. The thrown text shows both renderings and the byte counts.
        if (consumer.text != expected || consumer.lastTemplateId != expectedId || source.consumed() != size) {
            throw std::runtime_error("message " + std::to_string(plan.msgSeqNum) + " decoded as\n  " + consumer.text
                + "\nexpected\n  " + expected + "\n(template " + std::to_string(consumer.lastTemplateId) + ", "
                + std::to_string(source.consumed()) + " of " + std::to_string(size) + " bytes read)");
        }
    }
}

// Made and checked by main before any benchmark runs, so a profile of the benchmark holds
// decoding alone.
const Batch* gBatch = nullptr;
Fast::Codecs::TemplateRegistryPtr gRegistry;

void BM_DecodeMarketDataMix(benchmark::State& state)
{
    // Reads the globals and the batch's arrays once, so that the timed loop does little besides
    // the decode calls.
    const Batch& batch = *gBatch;
    const Fast::Codecs::TemplateRegistryPtr& registry = gRegistry;
    testfast::QuietConsumer consumer;
    Fast::Codecs::GenericMessageBuilder builder(consumer, true);
    Fast::Codecs::Decoder decoder(registry);
    testfast::MemorySource source;
    const uint8_t* bytes = batch.bytes.data();
    const size_t* offsets = batch.offsets.data();
    const size_t count = batch.size();
    // One iteration decodes the whole batch, setting each message as the source on its own.
    for (auto _ : state) {
        for (size_t k = 0; k < count; ++k) {
            source.setBytes(bytes + offsets[k], offsets[k + 1] - offsets[k]);
            decoder.reset(true);
            decoder.decodeMessage(source, builder);
        }
    }
    // Items are messages; for example, 10 iterations of 4096 messages count as 40960 items.
    // bytes_per_msg is the batch's encoded size divided by its message count.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * batch.bytes.size()));
    state.counters["bytes_per_msg"] = static_cast<double>(batch.bytes.size()) / count;
}
BENCHMARK(BM_DecodeMarketDataMix)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The batch lives on main's stack for the whole run.
    const Batch batch(kBatch);
    try {
        gRegistry = loadTemplates();
        checkMix(batch, gRegistry);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "decoder_bench: the mix does not decode as generated: %s\n", e.what());
        return 1;
    }
    // The batch is published only after the check passes, so a benchmark never runs on an
    // unchecked batch.
    gBatch = &batch;
    benchmark::Initialize(&argc, argv);
    // Any argument the library did not consume ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
