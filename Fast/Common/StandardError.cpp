#include "Fast/Common/StandardError.h"

#include <iostream>
#include <new>
#include <string>

namespace Fast {
namespace Common {

std::mutex& standardErrorMutex()
{
    // Never destroyed: a thread may still write while the process exits. Made in place rather
    // than allocated: the first line may be the one that reports memory running out.
    alignas(std::mutex) static unsigned char storage[sizeof(std::mutex)];
    static std::mutex* const mutex = ::new (static_cast<void*>(storage)) std::mutex;
    return *mutex;
}

void writeWhole(std::ostream& out, std::string_view text)
{
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
}

void writeLine(std::ostream& out, std::string_view text, std::string_view more)
{
    std::string line;
    try {
        line.reserve(text.size() + more.size() + 1);
    } catch (const std::bad_alloc&) {
        // No memory for the one write: in pieces, still whole among the process's lines.
        std::lock_guard lock(standardErrorMutex());
        writeWhole(out, text);
        writeWhole(out, more);
        writeWhole(out, "\n");
        return;
    }
    line.append(text).append(more).push_back('\n');
    std::lock_guard lock(standardErrorMutex());
    writeWhole(out, line);
}

void writeErrorLine(std::string_view text, std::string_view more)
{
    writeLine(std::cerr, text, more);
}

} // namespace Common
} // namespace Fast
