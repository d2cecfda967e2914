/*
 * Helpers and a fixture for running the program in its live modes. Strings compose the
 * configuration XML from connections into groups and groups into a document. Other helpers split
 * output into lines, count matches, split the sample into two halves and interleave sends to two
 * groups. LiveRun enters a private network in SetUp, writes the configuration and templates into
 * its directory, and starts the program once it prints its format line. It stops the program with
 * signals and lists the dump folder.
 */
#include "support/live_run.h"

#include "support/net_namespace.h"
#include "support/sample_registry.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <system_error>

namespace testfast::live {

namespace fs = std::filesystem;

std::string ConnectionXml::str() const
{
    // Writes the elements in a fixed order, with each field inserted as given.
    return "<connection><type>" + type + "</type><feed>" + feed + "</feed><protocol>" + protocol + "</protocol><src-ip>"
        + source + "</src-ip><ip>" + group + "</ip><port>" + std::to_string(port) + "</port></connection>";
}

std::string GroupXml(const std::string& attributes, const std::vector<ConnectionXml>& connections)
{
    std::string out = "<MarketDataGroup " + attributes + "><connections>";
    for (const auto& c : connections) {
        out += c.str();
    }
    return out + "</connections></MarketDataGroup>";
}

std::string ConfigXml(const std::vector<std::string>& groups)
{
    std::string out = "<?xml version=\"1.0\"?>\n<configuration>";
    for (const auto& g : groups) {
        out += g;
    }
    return out + "</configuration>\n";
}

std::string FutGroup(const std::vector<ConnectionXml>& connections)
{
    return GroupXml(R"(feedType="FUT" marketID="T" marketDepth="5")", connections);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Only newline-terminated pieces count, so "a\nb" gives just "a".
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // Matches do not overlap, so "aa" occurs once in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

SampleHalves::SampleHalves(size_t each)
{
    // The first half takes `each` datagrams and the second half takes whatever is left of the 2 *
    // each requested.
    const auto all = SampleDatagrams(2 * each);
    first.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(each));
    second.assign(all.begin() + static_cast<std::ptrdiff_t>(each), all.end());
}

void SendInTurn(PacedSender& sender, const std::string& groupA, uint16_t portA, const std::vector<std::string>& toA,
    const std::string& groupB, uint16_t portB, const std::vector<std::string>& toB)
{
    // Alternates A then B. Once the shorter list runs out, the rest of the longer one goes alone.
    for (size_t i = 0; i < std::max(toA.size(), toB.size()); ++i) {
        if (i < toA.size()) {
            sender.send(groupA, portA, toA[i]);
        }
        if (i < toB.size()) {
            sender.send(groupB, portB, toB[i]);
        }
    }
}

void LiveRun::SetUp()
{
    // If the private network cannot be entered, the test stops here.
    ASSERT_NO_THROW(enterPrivateNetwork());
}

void LiveRun::WriteConfig(const std::vector<std::string>& groups) const
{
    dir_.write("configuration.xml", ConfigXml(groups));
}

void LiveRun::CopySampleTemplates() const
{
    fs::copy_file(sample::TemplatesPath(), dir_.path() / "templates.xml");
}

std::vector<std::string> LiveRun::Args(
    const std::string& mode, const std::vector<std::string>& extra, const std::string& listenAddress)
{
    // The extra arguments come after these fixed options.
    std::vector<std::string> args { mode, "--listen_address", listenAddress, "--dump_path", "dump", "--delay", "100",
        "--receive_buf_size", "1048576" };
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::unique_ptr<RunningBrenwick> LiveRun::Start(const std::vector<std::string>& args) const
{
    auto program = std::make_unique<RunningBrenwick>(args, dir_.path().string());
    // A program that fails to start is still returned, so the caller can stop it and read its
    // output.
    if (!program->waitForOutput("Format: local time: ", 30)) {
        ADD_FAILURE() << "the run did not start:\n" << program->output() << program->errors();
    }
    return program;
}

PacedSender::Confirmed LiveRun::Taken(const RunningBrenwick& program)
{
    // The lambda holds program by reference, so the program must outlive the sender using it.
    return [&program] { return StatisticsCount(program.output()); };
}

ProgramResult LiveRun::Stop(RunningBrenwick& program, int signum)
{
    program.signal(signum);
    return program.wait(60);
}

ProgramResult LiveRun::StopAndSignalAfter(RunningBrenwick& program, const std::string& last)
{
    program.signal(SIGTERM);
    // No pause between the looks: the program ends a few milliseconds after its last line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Busy-waits for the last line, sharing one deadline with the signalling loop below.
    while (program.output().find(last) == std::string::npos && std::chrono::steady_clock::now() < deadline) {}
    const int signums[] = { SIGTERM, SIGQUIT };
    // Alternates SIGTERM and SIGQUIT for as long as the program runs, up to the deadline.
    for (size_t sent = 0; program.running() && std::chrono::steady_clock::now() < deadline; ++sent) {
        program.signal(signums[sent % 2]);
    }
    return program.wait(60);
}

std::vector<std::string> LiveRun::Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload gives an empty list for a missing folder instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string LiveRun::RunDirectory() const
{
    const auto runs = Entries(dir_.path() / "dump");
    EXPECT_EQ(runs.size(), 1u);
    // Empty unless the dump folder holds exactly one run directory.
    return runs.size() == 1 ? "dump/" + runs[0] : std::string();
}

} // namespace testfast::live
