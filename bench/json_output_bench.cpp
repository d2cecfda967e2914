// Decoding to JSON as decode mode does it: the market-data mix decoded through the generic
// message builder into the decode-mode interpreter, whose JSON formatter writes every message
// (one write and flush each) to a real file. Compare with decoder_bench for the formatting share.
#include "bench/market_data_mix.h"
#include "support/quiet_consumer.h"

#include "Fast/Codecs/Decoder.h"
#include "Fast/Codecs/XMLTemplateParser.h"
#include "Fast/Messages/GenericMessageBuilder.h"
#include "src/message_handlers/message_formatter_json.h"
#include "src/message_handlers/message_formatter_text.h"
#include "src/message_handlers/message_interpreter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Found beside this source file, as in decoder_bench.
const std::filesystem::path kTemplatesFile = std::filesystem::path(__FILE__).parent_path() / "templates.xml";
constexpr uint32_t kFirstSeqNum = 10'000'000;
constexpr size_t kBatch = 4096;

struct Batch
{
    std::vector<uint8_t> bytes;
    std::vector<size_t> offsets;

    // Encodes kBatch messages back to back, so offsets[k] and offsets[k+1] bound message k. No
    // plans are kept because nothing is checked here.
    Batch()
    {
        benchmix::MarketDataMix mix;
        offsets.push_back(0);
        for (size_t k = 0; k < kBatch; ++k) {
            std::vector<uint8_t> m = benchmix::MarketDataMix::encode(mix.plan(kFirstSeqNum + static_cast<uint32_t>(k)));
            bytes.insert(bytes.end(), m.begin(), m.end());
            offsets.push_back(bytes.size());
        }
    }
};

// Counts what is written and drops it: the formatting work without the file system.
class CountingBuf : public std::streambuf
{
protected:
    // Reports every block as fully written and every single character as accepted, so the
    // formatter never sees a failed stream.
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return c; }
};

// With ToFile false, all output goes to the discarding stream and no size counter is set.
template <typename Formatter, bool ToFile = true>
void DecodeTo(benchmark::State& state)
{
    // A function-local static in a template: each instantiation builds its own batch once, on its
    // first call, outside the timed loop.
    static const Batch batch;
    std::ifstream templates(kTemplatesFile, std::ios::binary);
    // The templates are parsed on every call, before timing starts.
    Fast::Codecs::TemplateRegistryPtr registry = Fast::Codecs::XMLTemplateParser().parse(templates);

    const std::filesystem::path outPath = std::filesystem::temp_directory_path() / "brenwick_json_output_bench.txt";
    std::ofstream realFile;
    CountingBuf discard;
    std::ostream nowhere(&discard);
    if (ToFile) {
        realFile.open(outPath, std::ios::binary | std::ios::trunc);
    }
    // The writer, the logger and the formatter all write through this one stream.
    std::ostream& file = ToFile ? static_cast<std::ostream&>(realFile) : nowhere;
    Log::LockWriter writer(file);
    Log::LockLogger logger(file, false);
    auto counter = std::make_shared<MessageCounter>(writer, 1000);
    auto interpreter = std::make_shared<Fast::Examples::MessageInterpreter>(
        false, false, writer, counter, "", 0, BrenwickFlags {}, logger);
    interpreter->SetExDataBuffer(std::make_shared<receivers::MsgExDataBuffer>());
    interpreter->SetFormatter(std::make_shared<Formatter>(file));
    Fast::Codecs::GenericMessageBuilder builder(*interpreter, true);
    Fast::Codecs::Decoder decoder(registry);
    testfast::MemorySource source;
    for (auto _ : state) {
        for (size_t k = 0; k < kBatch; ++k) {
            // Same loop as decoder_bench: each message is set as the source on its own and decoded
            // after a reset.
            source.setBytes(batch.bytes.data() + batch.offsets[k], batch.offsets[k + 1] - batch.offsets[k]);
            decoder.reset(true);
            decoder.decodeMessage(source, builder);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
    interpreter.reset();
    if (ToFile) {
        // Average output per message; for example, about 41 MB written over 10 iterations of 4096
        // messages comes to about 1000 bytes each.
        state.counters["out_bytes_per_msg"] = static_cast<double>(realFile.tellp())
            / static_cast<double>(state.iterations() * kBatch);
        realFile.close();
        // The file is deleted once it is measured, so runs leave nothing behind in the temp
        // directory.
        std::filesystem::remove(outPath);
    }
}

void BM_DecodeToJsonFile(benchmark::State& state)
{
    DecodeTo<messages::MsgFormatterJSON>(state);
}
BENCHMARK(BM_DecodeToJsonFile)->Unit(benchmark::kMillisecond);

void BM_DecodeToJsonDiscarded(benchmark::State& state)
{
    DecodeTo<messages::MsgFormatterJSON, false>(state);
}
// The same JSON work with nothing written to disk; the gap to BM_DecodeToJsonFile is the cost of
// the file writes.
BENCHMARK(BM_DecodeToJsonDiscarded)->Unit(benchmark::kMillisecond);

void BM_DecodeToTextFile(benchmark::State& state)
{
    DecodeTo<messages::MsgFormatterText>(state);
}
BENCHMARK(BM_DecodeToTextFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
