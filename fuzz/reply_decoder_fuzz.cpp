// Random bytes as the replay service's answer: length-prefixed frames decoded to the JSON and
// text layouts with the sample templates, then tested for Logon and Logout as the recovery
// client does. Decoding errors are logged and end the decoding; anything else (an exception,
// a crash, a leak, a hang, a sanitizer finding, a JSON text that is not one valid array) is
// a fault.
#include "fuzz_support.h"
#include "src/log/lock_logger.h"
#include "src/recovery/fix_tags.h"
#include "src/recovery/message_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

const std::filesystem::path kTemplatesFile = std::filesystem::path(__FILE__).parent_path().parent_path() / "samples"
    / "templates.xml";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Decoding errors go to standard error; the fuzzer's own output must stay readable.
    const fuzzsupport::SilentErrors quiet;
    static const Fast::Codecs::TemplateRegistryPtr registry = fuzzsupport::loadTemplatesFile(kTemplatesFile);
    static std::ostringstream log;
    static Log::LockLogger logger(log, false);
    log.str("");

    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string json = Decode(bytes, size, registry, "json", logger);
    if (!json.empty()) {
        const std::string error = fuzzsupport::JsonChecker::Check(json);
        if (!error.empty() || json.front() != '[' || json.back() != ']') {
            std::fprintf(stderr, "JSON output is not one valid array: %s\n", error.c_str());
            std::abort();
        }
    }
    const std::string text = Decode(bytes, size, registry, "text", logger);
    // A message decodes alike in both layouts: one is empty exactly when the other is.
    if (json.empty() != text.empty()) {
        std::abort();
    }
    static volatile bool sink;
    sink = IsLogon("json", json) || IsLogout("json", json) || IsLogon("text", text) || IsLogout("text", text);
    return 0;
}
