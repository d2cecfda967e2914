/*
 * Checks that building a Brenwick run throws std::runtime_error when a group's dump directory
 * already exists. The configuration holds two MarketDataGroup entries with the same feedType, so
 * the second group's directory collides with the first's.
 */
#include "src/brenwick.h"

#include "support/capture_stream.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(LiveRun, GroupDirectoryThatExistsAlreadyRefusesTheRun)
{
    // Two groups of the same name: the second finds the first one's directory.
    testfast::TempDir dir;
    const std::string config = dir.write("configuration.xml",
        R"(<configuration><MarketDataGroup feedType="FUT"/><MarketDataGroup feedType="FUT"/></configuration>)");
    BrenwickConfig c;
    c.mode_ = dump;
    c.multicast_config_.config_path_ = config;
    c.initial_dump_path_ = dir.file("dump");
    std::ostringstream log;
    Log::LockLogger logger(log, false);
    try {
        Brenwick run(c, logger);
        FAIL() << "the run was built";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        const std::string prefix = "Directory already exists: " + dir.file("dump") + "/";
        // The message must start with the dump root plus a slash and end with /FUT, the group's
        // directory.
        ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - 4), "/FUT") << text;
        // The path after the prefix must be a real directory, the one the first group made.
        EXPECT_TRUE(fs::is_directory(text.substr(std::string("Directory already exists: ").size())));
    }
}

} // namespace
