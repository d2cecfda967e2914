// Standard error is written by the process logger, by the restorers' loggers and by the FAST
// library, from many threads at once: every line must arrive whole.
#include "src/log/lock_logger.h"

#include "Fast/Communication/AsioService.h"
#include "Fast/Communication/PCapReader.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLines = 2000;

// The process logger's Error line, written in pieces under its lock as the program does.
void ProcessLoggerLines(Log::LockLogger& logger)
{
    const std::string group = "FUT_T_5";
    const std::string connection = "Incremental_A";
    for (int i = 0; i < kLines; ++i) {
        std::lock_guard lock(logger);
        logger << Log::Error << "Decoding error on " << group << "/" << connection << ": "
               << "[ERR D2] Integer overflow. Field: MsgSeqNum" << std::endl;
    }
}

// A restorer logs through a logger of its own over standard error; its checks write both levels.
void RestorerLines()
{
    Log::LockLogger restorer(std::cerr, false);
    const std::string file = "Incremental_A.txt";
    for (int i = 0; i < kLines; ++i) {
        std::lock_guard lock(restorer);
        if (i % 2 == 0) {
            restorer << Log::Info << "TCP Recovery cheched in range: " << 100 << " - " << 200 << std::endl;
        } else {
            restorer << Log::Error << "Message " << 150 << " is missing in " << file << std::endl;
        }
    }
}

// The FAST library's I/O service writes the text of a failed completion and runs on.
void IoServiceLines()
{
    boost::asio::io_context io;
    for (int i = 0; i < kLines; ++i) {
        boost::asio::post(io, [] { throw std::runtime_error("read_some: Connection reset by peer"); });
    }
    Fast::Communication::AsioService service(io);
    service.run();
}

// The FAST library's capture reader refuses a file without a header.
void CaptureReaderLines()
{
    for (int i = 0; i < kLines; ++i) {
        Fast::Communication::PCapReader reader;
        reader.load({});
    }
}

} // namespace

TEST(StandardError, LinesOfTheProgramAndTheLibraryWrittenAtOnceArriveWhole)
{
    std::ostringstream logFile;
    Log::LockLogger processLogger(logFile, true);
    const std::string decodingError
        = "Decoding error on FUT_T_5/Incremental_A: [ERR D2] Integer overflow. Field: MsgSeqNum";
    const std::map<std::string, int> expected {
        { decodingError, kLines },
        { "TCP Recovery cheched in range: 100 - 200", kLines / 2 },
        { "Message 150 is missing in Incremental_A.txt", kLines / 2 },
        { "read_some: Connection reset by peer", kLines },
        { "Invalid pcap file: no header.", kLines },
    };

    testing::internal::CaptureStderr();
    {
        std::vector<std::jthread> writers;
        writers.emplace_back([&processLogger] { ProcessLoggerLines(processLogger); });
        writers.emplace_back(RestorerLines);
        writers.emplace_back(IoServiceLines);
        writers.emplace_back(CaptureReaderLines);
    }
    const std::string err = testing::internal::GetCapturedStderr();

    std::map<std::string, int> seen;
    int broken = 0;
    std::string firstBroken;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (expected.count(line) == 0 && broken++ == 0) {
            firstBroken = line;
        }
        ++seen[line];
    }
    EXPECT_EQ(broken, 0) << "first: \"" << firstBroken << "\"";
    if (broken == 0) {
        EXPECT_EQ(seen, expected);
    }
    EXPECT_TRUE(err.empty() || err.back() == '\n');
    // The log file takes the process logger's Error lines too, each whole.
    EXPECT_EQ(logFile.str().size(), kLines * (decodingError.size() + 1));
}
