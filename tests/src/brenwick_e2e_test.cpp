// A live dump orchestrator on real sockets inside a private network.
#include "src/brenwick.h"

#include "support/live_feed.h"
#include "support/live_run.h"
#include "support/manual_clock.h"
#include "support/net_namespace.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A live dump of one connection, statistics every 100 ms.
BrenwickConfig DumpRun(const testfast::TempDir& dir)
{
    BrenwickConfig c;
    c.mode_ = dump;
    c.multicast_config_.config_path_ = dir.write("configuration.xml",
        "<configuration><MarketDataGroup feedType=\"FUT\"><connections><connection><type>Incremental</type>"
        "<feed>A</feed><protocol>UDP/IP</protocol><ip>239.195.12.1</ip><port>24001</port></connection>"
        "</connections></MarketDataGroup></configuration>");
    // Listening on loopback keeps the multicast traffic inside the private network SetUp enters.
    c.multicast_config_.listen_address_ = "127.0.0.1";
    // The dump root lies in the test's temporary directory, so each run's files are found under
    // it.
    c.initial_dump_path_ = dir.file("dump");
    c.delay_ = 100;
    return c;
}

class LiveDumpRun : public ::testing::Test
{
protected:
    // Every test needs the private network before any socket opens; ASSERT_NO_THROW ends the test
    // at once if entering it throws.
    void SetUp() override { ASSERT_NO_THROW(testfast::enterPrivateNetwork()); }

    // Text and Taken take the logger's lock because the run writes to log_ from its own threads
    // while the test reads it.
    std::string Text()
    {
        std::lock_guard<Log::LockLogger> lock(logger_);
        return log_.str();
    }

    uint64_t Taken()
    {
        std::lock_guard<Log::LockLogger> lock(logger_);
        // The sender polls this count, read from the logged statistics, to confirm how many
        // datagrams the run has taken.
        return testfast::StatisticsCount(log_.str());
    }

    testfast::TempDir dir_;
    std::ostringstream log_;
    // The logger wraps log_, so it must be declared after it; members are built in declaration
    // order.
    Log::LockLogger logger_ { log_, false };
};

// The bool parameter chooses whether the dump is gzip-compressed.
class StoppedLiveRun : public LiveDumpRun, public ::testing::WithParamInterface<bool>
{};

TEST_P(StoppedLiveRun, HasCompleteDumpFilesBeforeItIsDestroyed)
{
    const bool gzip = GetParam();
    BrenwickConfig c = DumpRun(dir_);
    c.quendal_flags_.with_gzip = gzip;
    const auto datagrams = testfast::SampleDatagrams(300);

    Brenwick run(c, logger_);
    // The receive buffer is set to 1 << 20 = 1048576 bytes before Run is called.
    run.SetReceiveBufSize(1 << 20);
    run.Run();
    testfast::PacedSender sender({}, [this] { return Taken(); });
    sender.sendAll("239.195.12.1", 24001, datagrams);
    // Stop comes only after every datagram is confirmed counted, so the file check below cannot
    // miss data still in flight.
    ASSERT_TRUE(sender.waitConfirmed(datagrams.size()));
    run.Stop();

    fs::path file;
    // The dump tree has timestamped subdirectories, so the walk keeps the last regular file it
    // meets; with one connection only one file is expected.
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path() / "dump")) {
        if (entry.is_regular_file()) {
            file = entry.path();
        }
    }
    // The name joins connection type, feed, group and port, ending in .gz when compressed and
    // .dump otherwise.
    ASSERT_EQ(file.filename().string(), std::string("Incremental_A_239.195.12.1_24001") + (gzip ? ".gz" : ".dump"));
    if (gzip) {
        // gzip -t fails on a truncated or unterminated stream, so it proves the compressed file
        // was finished by Stop.
        EXPECT_EQ(std::system(("gzip -t " + file.string()).c_str()), 0);
        ASSERT_EQ(std::system(("gzip -dc " + file.string() + " > " + dir_.file("unpacked")).c_str()), 0);
        file = dir_.file("unpacked");
    }
    // The unpacked bytes must equal the datagrams joined in order, so the dump adds nothing
    // between them and drops nothing.
    EXPECT_TRUE(testfast::readFile(file.string()) == testfast::Concatenated(datagrams));
}

// The program prints "Stopped" once Stop returns: no statistics line may come after it.
TEST_F(LiveDumpRun, WritesNoStatisticsLineAfterStop)
{
    // The manual clock moves only when Advance is called, so the worker's sleep can be observed
    // and released at will.
    testfast::ManualClock clock(boost::posix_time::ptime(boost::gregorian::date(2024, 1, 2)));
    Brenwick run(DumpRun(dir_), logger_, clock);
    run.Run();
    // The header and the first line are written; the worker sleeps until the clock moves.
    ASSERT_TRUE(clock.WaitForSleeps(1));
    // Stop is called while the worker sleeps on the manual clock, so it must wake it rather than
    // wait for the clock to move.
    run.Stop();
    const std::string stopped = Text();
    EXPECT_EQ(clock.Sleeping(), 0u) << "the statistics worker outlives Stop";
    // Exactly one zeroed statistics line exists at Stop, the one written before the first sleep.
    EXPECT_EQ(testfast::live::Count(stopped, "2024-Jan-02 03:00:00: 0, 0, 0, 0.000, 0.000\n"), 1u) << stopped;
    // Advancing after Stop would release any worker still sleeping; the log must stay unchanged.
    clock.Advance(boost::posix_time::seconds(1));
    EXPECT_EQ(Text(), stopped);
}

// Names the two instances Gzip and Plain instead of numeric indices.
INSTANTIATE_TEST_SUITE_P(Compression, StoppedLiveRun, ::testing::Bool(),
    [](const auto& info) { return info.param ? std::string("Gzip") : std::string("Plain"); });

} // namespace
