// A raw dump file run through the same pieces as the program's file runs: the dump decoder
// into the interpreter with the JSON and with the text layout, and into the gap hunter with
// statistics and order checks on, over the bundled templates. Input: [switches][dump].
// Switch bit 0: the decoded records carry the 8-byte time preamble (an analysed dump never
// does). Decoding errors end a run with their error line; a crash, a sanitizer finding, an
// exception that escapes a run, or a JSON output that is not one valid JSON value is a fault.
#include "fuzz_support.h"
#include "src/brenwick_config.h"
#include "src/log/lock_logger.h"
#include "src/message_handlers/gap_hunter.h"
#include "src/message_handlers/message_counter.h"
#include "src/message_handlers/message_interpreter.h"
#include "src/receivers/dump_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

const std::filesystem::path kTemplatesFile = std::filesystem::path(__FILE__).parent_path().parent_path() / "samples"
    / "templates.xml";

constexpr int64_t kDelay = 1000;

// The files of the runs, in a folder of this process removed at its end.
class WorkFolder
{
public:
    WorkFolder()
    {
        const std::filesystem::path shm("/dev/shm");
        std::error_code ec;
        std::string pattern = ((std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path())
            / "brenwick-fuzz-XXXXXX")
                                  .string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class Handler>
void RunFile(const std::string& dump, const BrenwickFlags& flags, bool preamble, const char* format)
{
    static const Fast::Codecs::TemplateRegistryPtr registry = fuzzsupport::loadTemplatesFile(kTemplatesFile);
    std::ostringstream log;
    Log::LockLogger logger(log, false);
    auto counter = std::make_shared<MessageCounter>(logger, kDelay);
    DumpDecoder<Handler> decoder(dump, registry, counter, flags, kDelay, preamble, logger, format);
    decoder.Run();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const WorkFolder folder;
    const std::string dump = folder.file("run.dump");
    {
        std::ofstream out(dump, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const bool preamble = (data[0] & 1) != 0;
    BrenwickFlags flags;
    flags.from_file = true;
    flags.file_bin_dump = true;

    std::string json;
    {
        fuzzsupport::SilentErrors quiet;
        RunFile<Fast::Examples::MessageInterpreter>(dump, flags, preamble, "json");
        json = ReadFile(dump + ".json");
        RunFile<Fast::Examples::MessageInterpreter>(dump, flags, preamble, "text");
        BrenwickFlags analyse = flags;
        analyse.stat_collector = true;
        analyse.check_order = true;
        RunFile<GapHunter>(dump, analyse, false, "json");
    }
    // no message decoded leaves the file empty
    if (!json.empty()) {
        const std::string error = fuzzsupport::JsonChecker::Check(json);
        if (!error.empty()) {
            std::fprintf(stderr, "JSON output is not valid JSON: %s\n", error.c_str());
            std::abort();
        }
    }
    return 0;
}
