#pragma once
// Live runs of the built program inside a private network: the feed configuration it reads,
// the folder it runs in, starting it, what it has taken so far, and its orderly stop.
#include "support/live_feed.h"
#include "support/orderly_stop.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testfast::live {

inline constexpr const char* kGroupA = "239.195.10.1";
inline constexpr uint16_t kPortA = 22001;
inline constexpr const char* kGroupB = "239.195.10.2";
inline constexpr uint16_t kPortB = 22002;
// The file names of the two connections below, without extension.
inline constexpr const char* kFileA = "Incremental_A_239.195.10.1_22001";
inline constexpr const char* kFileB = "Incremental_B_239.195.10.2_22002";

// One connection of the feed configuration, as written in the file.
struct ConnectionXml
{
    std::string type = "Incremental";
    std::string feed = "A";
    std::string protocol = "UDP/IP";
    std::string source;
    std::string group = kGroupA;
    uint16_t port = kPortA;

    std::string str() const;
};

inline ConnectionXml ConnectionB()
{
    return { "Incremental", "B", "UDP/IP", "", kGroupB, kPortB };
}

// Connection A with another group address.
inline ConnectionXml WithGroup(const char* group)
{
    ConnectionXml c;
    c.group = group;
    return c;
}

// attributes: the MarketDataGroup attributes as written in the file.
std::string GroupXml(const std::string& attributes, const std::vector<ConnectionXml>& connections);
std::string ConfigXml(const std::vector<std::string>& groups);

// The group "FUT_T_5" with the given connections (connection A alone by default).
std::string FutGroup(const std::vector<ConnectionXml>& connections = { ConnectionXml {} });

std::vector<std::string> Lines(const std::string& text);
// How often what stands in text, without overlaps.
size_t Count(const std::string& text, const std::string& what);

// The first 2 * each datagrams of the bundled sample, in two halves: one for each of two
// connections.
struct SampleHalves
{
    explicit SampleHalves(size_t each);

    std::vector<std::string> first;
    std::vector<std::string> second;
};

// Sends a datagram to each of two groups in turn until both lists are sent.
void SendInTurn(PacedSender& sender, const std::string& groupA, uint16_t portA, const std::vector<std::string>& toA,
    const std::string& groupB, uint16_t portB, const std::vector<std::string>& toB);

// A folder with a feed configuration; the program runs inside it, in a network of the test's own.
class LiveRun : public ::testing::Test
{
protected:
    void SetUp() override;

    void WriteConfig(const std::vector<std::string>& groups) const;
    // The bundled sample's templates, as "templates.xml" in the folder.
    void CopySampleTemplates() const;

    // mode and the options every live test run takes, then extra. Statistics every 100 ms
    // confirm to the sender what has been taken.
    static std::vector<std::string> Args(const std::string& mode, const std::vector<std::string>& extra = {},
        const std::string& listenAddress = "127.0.0.1");

    // The program, once it has joined every group and receives.
    std::unique_ptr<RunningBrenwick> Start(const std::vector<std::string>& args) const;
    // What the program has taken so far, from its statistics lines.
    static PacedSender::Confirmed Taken(const RunningBrenwick& program);
    // SIGTERM or SIGQUIT, then the program's result.
    static ProgramResult Stop(RunningBrenwick& program, int signum = SIGTERM);
    // SIGTERM, then SIGTERM and SIGQUIT in turn, as fast as they go, from the moment standard
    // output holds last until the program has ended; the program's result.
    static ProgramResult StopAndSignalAfter(RunningBrenwick& program, const std::string& last);

    static std::vector<std::string> Entries(const std::filesystem::path& folder);
    // The one run directory under the dump root, or "" after a failure.
    std::string RunDirectory() const;
    std::string Read(const std::string& relative) const { return readFile(dir_.file(relative)); }

    TempDir dir_;
};

} // namespace testfast::live
