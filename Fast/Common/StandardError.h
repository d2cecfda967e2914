#pragma once
#include <mutex>
#include <ostream>
#include <string_view>

namespace Fast {
namespace Common {
// Standard error of the process, shared by the FAST library and the program that uses it:
// every line written there goes out in one write under one lock, so lines of different
// threads never cut into each other.
//
// The lock is taken last: whoever holds it takes no other lock and runs no code of its
// callers, so it may be taken while any other lock (a logger's own mutex) is held.
std::mutex& standardErrorMutex();

// Writes text to out in one write and flushes; the caller holds standardErrorMutex().
void writeWhole(std::ostream& out, std::string_view text);

// text, more and a line end to out, under standardErrorMutex(). out is standard error, or a
// stream that may end up in the same file (a log file, standard output). Also written when
// memory has run out.
void writeLine(std::ostream& out, std::string_view text, std::string_view more = {});

// text, more and a line end to standard error.
void writeErrorLine(std::string_view text, std::string_view more = {});
} // namespace Common
} // namespace Fast
