/*
 * Checks that MessageDumper stores each block it receives, byte for byte, in a file named from a
 * base plus ".gz" or ".dump", compressed with gzip when asked, and counts each block on the shared
 * MessageCounter. Every test runs once plain and once compressed, and compressed files are read
 * back through the gzip tool. A file that cannot be made makes the constructor throw. Failed
 * writes reach standard error one time.
 */
#include "src/message_handlers/message_dumper.h"

#include "support/capture_stream.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Datagrams with every byte value and an empty one among them.
std::vector<std::string> Blocks()
{
    // Builds every byte value from 0 to 255 in order, so any changed or dropped byte shows in the
    // comparison.
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    return { "\x01\x00\x00\x00\xC0\x81", all, "", std::string(5000, 'z'), all };
}

// What the gzip tool makes of a file, or "gzip failed".
std::string Gunzip(const std::string& path)
{
    FILE* pipe = ::popen(("gzip -dc " + path).c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    // A missing or failing gzip gives a text that no expected content equals.
    return pipe && ::pclose(pipe) == 0 ? out : "gzip failed";
}

class Dumper : public ::testing::TestWithParam<bool>
{
protected:
    std::ostringstream statistics_;
    Log::LockWriter writer_ { statistics_ };
    // The counter is never started; tests only read its Total.
    std::shared_ptr<MessageCounter> counter_ = std::make_shared<MessageCounter>(writer_, 1000);
    std::ostringstream log_;
    Log::LockLogger logger_ { log_, false };
    testfast::TempDir dir_;
};

TEST_P(Dumper, FileHoldsEveryBlockUnchangedOnceTheDumperIsGone)
{
    const bool gzip = GetParam();
    const std::string path = dir_.file(gzip ? "feed.gz" : "feed.dump");
    // The earlier content is longer than what is written now, so a file that was not truncated
    // would keep a tail of it.
    dir_.write(gzip ? "feed.gz" : "feed.dump", "an earlier recording, longer than what comes now");
    std::string expected;
    {
        MessageDumper dumper(dir_.file("feed"), counter_, gzip, logger_);
        for (const std::string& block : Blocks()) {
            dumper.OnMessage(block.data(), block.size());
            expected += block;
        }
    }
    // The empty block is counted too, so all five blocks appear in the total.
    EXPECT_EQ(counter_->Total(), Blocks().size());
    const std::string written = gzip ? Gunzip(path) : testfast::readFile(path);
    EXPECT_TRUE(written == expected) << written.size() << " bytes instead of " << expected.size();
    if (gzip) {
        // gzip -t checks that the compressed stream ends properly, beyond the decompressed bytes
        // matching.
        EXPECT_EQ(std::system(("gzip -t " + path).c_str()), 0);
    }
}

TEST_P(Dumper, NothingWrittenIsStillAWholeFile)
{
    const bool gzip = GetParam();
    {
        MessageDumper dumper(dir_.file("quiet"), counter_, gzip, logger_);
    }
    const std::string path = dir_.file(gzip ? "quiet.gz" : "quiet.dump");
    // With no block written, a compressed file must still decompress to an empty text.
    EXPECT_EQ(gzip ? Gunzip(path) : testfast::readFile(path), "");
}

TEST_P(Dumper, FileThatCannotBeMadeRefusesTheDumper)
{
    const bool gzip = GetParam();
    const std::string name = dir_.file("missing/feed");
    try {
        MessageDumper dumper(name, counter_, gzip, logger_);
        FAIL() << "the dumper was made";
    } catch (const std::invalid_argument& e) {
        // The message names the full file, suffix included.
        EXPECT_EQ(std::string(e.what()), "Can't open file: " + name + (gzip ? ".gz" : ".dump"));
    }
}

TEST_P(Dumper, FailedWritesAreReportedOnce)
{
    const bool gzip = GetParam();
    const std::string path = dir_.file(gzip ? "full.gz" : "full.dump");
    // Writes to /dev/full fail as a full disk does, so every block written after the open fails.
    std::filesystem::create_symlink("/dev/full", path);
    std::string errors;
    {
        testfast::CaptureStream err(std::cerr);
        {
            MessageDumper dumper(dir_.file("full"), counter_, gzip, logger_);
            for (int i = 0; i < 20; ++i) {
                for (const std::string& block : Blocks()) {
                    dumper.OnMessage(block.data(), block.size());
                }
            }
        }
        errors = err.str();
    }
    // Twenty rounds of failing writes give a single line, written to std::cerr and not to the
    // logger.
    EXPECT_EQ(errors, "Can't write file: " + path + "\n");
    // Blocks are counted even when writing them fails.
    EXPECT_EQ(counter_->Total(), 20 * Blocks().size());
}

INSTANTIATE_TEST_SUITE_P(Compression, Dumper, ::testing::Bool(),
    [](const auto& info) { return info.param ? std::string("Gzip") : std::string("Plain"); });

} // namespace
