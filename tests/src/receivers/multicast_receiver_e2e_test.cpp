// Live connections on real sockets inside a private network: datagrams of the sample feed
// decoded and analysed through the system's receiver, several connections on one I/O
// context served by one thread.
#include "src/receivers/multicast_receiver.h"

#include "src/message_handlers/gap_hunter.h"
#include "src/message_handlers/message_interpreter.h"
#include "src/receivers/dump_decoder.h"
#include "src/receivers/msgseqnum_header_analyser.h"
#include "support/capture_stream.h"
#include "support/fast_writer.h"
#include "support/net_namespace.h"
#include "support/sample_feed.h"
#include "support/sample_registry.h"
#include "support/sample_report.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include <atomic>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace sample = testfast::sample;
using Interpreter = Fast::Examples::MessageInterpreter;
using testfast::WithoutTimes;

// The wire bytes of the sample feed's planned message with this MsgSeqNum.
std::string Datagram(uint32_t seq)
{
    return sample::Datagram(sample::PlanMessage(seq));
}

std::vector<std::string> Datagrams(std::initializer_list<uint32_t> seqs)
{
    std::vector<std::string> out;
    for (uint32_t seq : seqs) {
        out.push_back(Datagram(seq));
    }
    return out;
}

// Both ends are included, so Datagrams(1, 30) gives 30 datagrams.
std::vector<std::string> Datagrams(uint32_t first, uint32_t last)
{
    std::vector<std::string> out;
    for (uint32_t seq = first; seq <= last; ++seq) {
        out.push_back(Datagram(seq));
    }
    return out;
}

std::vector<std::string> SampleDatagrams()
{
    std::vector<std::string> out;
    for (const sample::Message& m : sample::SampleMessages()) {
        out.push_back(sample::Datagram(m));
    }
    return out;
}

// The MsgSeqNum of every message of a decoded output, in order.
std::vector<uint32_t> SeqNums(const std::string& output)
{
    // Matches both the JSON form "MsgSeqNum": n and the text form MsgSeqNum[34]=n, and captures
    // the digits. The regex is static, so it is compiled only once.
    static const std::regex number(R"((?:"MsgSeqNum": |MsgSeqNum\[34\]=)(\d+))");
    std::vector<uint32_t> out;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), number); it != std::sregex_iterator(); ++it) {
        out.push_back(static_cast<uint32_t>(std::stoul((*it)[1])));
    }
    return out;
}

// The system's sequence-number header, counting the headers it has read: how far the
// connection has got.
class CountingHeaderAnalyser : public MsgSeqNumHeaderAnalyser
{
public:
    explicit CountingHeaderAnalyser(std::atomic<size_t>& count)
        : MsgSeqNumHeaderAnalyser(4)
        , count_(count)
    {}
    // Counts only complete headers. A datagram cut before the end of its header leaves the count
    // unchanged. The count is atomic because the network thread increments it while the test
    // thread polls it.
    bool analyzeHeader(Fast::Codecs::DataSource& source, size_t& blockSize, bool& skip) override
    {
        const bool complete = MsgSeqNumHeaderAnalyser::analyzeHeader(source, blockSize, skip);
        if (complete) {
            ++count_;
        }
        return complete;
    }

private:
    // Refers to the Connection's counter, which stays at one address because connections_ is a
    // deque and emplace_back never moves existing elements.
    std::atomic<size_t>& count_;
};

class LiveConnections : public ::testing::Test
{
protected:
    struct Connection
    {
        std::string group;
        uint16_t port = 0;
        std::string base; // output file without its extension
        std::string extension;
        // Header count: rises as soon as a datagram's header is read, before its message is
        // decoded, so it shows how far the connection has got even when a message is incomplete.
        std::atomic<size_t> headers { 0 };
        std::shared_ptr<MessageCounter> counter;
        std::unique_ptr<MulticastReceiver> receiver;

        size_t messages() const { return counter->Total(); }
        std::string output() const { return testfast::readFile(base + extension); }
    };

    // Every test enters its own private network before any socket is made; later sockets,
    // including the lazily made sender, are created inside it.
    void SetUp() override
    {
        ASSERT_NO_THROW(testfast::enterPrivateNetwork());
        config_.mode_ = decode;
        config_.multicast_config_.listen_address_ = "127.0.0.1";
    }
    // Finish runs even when an assertion ended the test early, so the network thread is never left
    // running.
    void TearDown() override { Finish(); }

    Connection& Open(
        const std::string& name, const std::string& group, uint16_t port, const std::string& source = "0.0.0.0")
    {
        Connection& c = connections_.emplace_back();
        c.group = group;
        c.port = port;
        c.base = dir_.file(name);
        // Decode mode writes ".txt" whatever the output format, while analysis writes ".gap". The
        // dump decoder's ".json" naming in DecodeRecording differs from this.
        c.extension = config_.mode_ == decode ? ".txt" : ".gap";
        c.counter = std::make_shared<MessageCounter>(statsWriter_, 1000);
        // All receivers share io_, so the single thread started by Start serves all of them. The
        // "FUT/" label is what the error and info logs name the connection by.
        c.receiver = std::make_unique<MulticastReceiver>(config_, c.base, sample::Registry(), io_, source, group, port,
            c.counter, "FUT/" + name, std::make_unique<CountingHeaderAnalyser>(c.headers), logger_);
        return c;
    }

    // The network thread: serves every connection through the first one's Run.
    void Start()
    {
        // Only the first connection's Run is called, yet it serves all connections through the
        // shared context. ended_ lets JoinOrEnd bound the wait for the thread.
        network_ = std::thread([this] {
            connections_.front().receiver->Run();
            ended_.set_value();
        });
    }

    void WaitForTheNetworkThread()
    {
        // After a join the thread is no longer joinable, so a second call does nothing and
        // get_future, which throws if called twice on one promise, is called at most once.
        if (network_.joinable()) {
            testfast::JoinOrEnd(network_, ended_.get_future(), "the network thread");
        }
    }

    // Stops every connection and closes its output.
    void Finish()
    {
        // Every receiver is stopped before the wait, and receivers are destroyed only after the
        // network thread has ended. Destroying them closes their outputs, so files are read only
        // after Finish.
        for (Connection& c : connections_) {
            if (c.receiver) {
                c.receiver->Stop();
            }
        }
        WaitForTheNetworkThread();
        for (Connection& c : connections_) {
            c.receiver.reset();
        }
    }

    testfast::MulticastSender& Sender()
    {
        // made after the test has entered its network
        if (!sender_) {
            sender_.emplace();
        }
        return *sender_;
    }

    // Sends the datagrams a window at a time, each window once the connection has read it.
    void Send(Connection& c, const std::vector<std::string>& datagrams)
    {
        // Waiting after every 50th datagram and after the last keeps at most 50 unread datagrams
        // queued on the socket. For 120 datagrams it waits at 50, 100 and 120.
        constexpr size_t kWindow = 50;
        // The header count may include earlier sends to the same connection, so progress is
        // measured from here.
        const size_t before = c.headers;
        for (size_t i = 0; i < datagrams.size(); ++i) {
            Sender().send(c.group, c.port, datagrams[i]);
            if ((i + 1) % kWindow == 0 || i + 1 == datagrams.size()) {
                ASSERT_TRUE(testfast::WaitUntil([&] { return c.headers >= before + i + 1; }))
                    << c.base << " read " << c.headers - before << " of " << i + 1;
            }
        }
    }

    // The decoded output, or the analysis, of the same datagrams stored as a raw dump.
    template <class Handler>
    std::string DecodeRecording(const std::vector<std::string>& datagrams, const std::string& format = "json")
    {
        // The datagrams are joined back to back into one dump file, the same bytes the live
        // connection received.
        std::string bytes;
        for (const std::string& d : datagrams) {
            bytes += d;
        }
        const std::string path = dir_.write("recording.dump", bytes);
        // A copy is changed, so config_ stays as the live connections saw it.
        BrenwickFlags flags = config_.quendal_flags_;
        flags.from_file = true;
        {
            // The decoder is scoped so its destructor closes the output before the file is read.
            DumpDecoder<Handler> decoder(path, sample::Registry(), std::make_shared<MessageCounter>(statsWriter_, 1000),
                flags, config_.delay_, false, logger_, format);
            decoder.Run();
        }
        return testfast::readFile(path + (format == "text" ? ".txt" : ".json"));
    }

    // Both logs are read under the logger's lock, so a write from the network thread cannot be
    // seen half done.
    std::string Errors()
    {
        std::lock_guard<Log::LockLogger> lock(logger_);
        return errors_.str();
    }
    std::string Info()
    {
        std::lock_guard<Log::LockLogger> lock(logger_);
        return info_.str();
    }

    testfast::TempDir dir_;
    testfast::CaptureStream errors_ { std::cerr };
    std::ostringstream info_;
    Log::LockLogger logger_ { info_, false };
    Log::LockWriter statsWriter_ { info_ };
    BrenwickConfig config_;
    boost::asio::io_context io_;
    // A deque, so references returned by Open stay valid as more connections are added.
    std::deque<Connection> connections_;
    std::optional<testfast::MulticastSender> sender_;
    std::promise<void> ended_;
    std::thread network_;
};

} // namespace

TEST_F(LiveConnections, LiveDecodeWritesWhatTheDecodeOfItsRecordingWrites)
{
    config_.output_file_format_ = "json";
    Connection& json = Open("json", "239.195.30.1", 23001);
    config_.output_file_format_ = "text";
    Connection& text = Open("text", "239.195.30.2", 23002);
    Start();
    const std::vector<std::string> datagrams = SampleDatagrams();
    Send(json, datagrams);
    Send(text, datagrams);
    // Waits on decoded message counts rather than header counts, since a header is counted before
    // its message is written.
    ASSERT_TRUE(testfast::WaitUntil(
        [&] { return json.messages() == datagrams.size() && text.messages() == datagrams.size(); }));
    Finish();
    EXPECT_EQ(Errors(), "");
    // The live output must equal what the dump decoder writes for the same bytes, in both formats.
    EXPECT_EQ(json.output(), DecodeRecording<Interpreter>(datagrams, "json"));
    EXPECT_EQ(text.output(), DecodeRecording<Interpreter>(datagrams, "text"));
    // Messages come out in the order they were sent.
    EXPECT_EQ(SeqNums(json.output()), sample::SendOrder());
}

TEST_F(LiveConnections, LiveAnalysisReportsThePlantedGapsOutOfOrderAndDuplicateMessages)
{
    config_.mode_ = analyse;
    config_.quendal_flags_.analyse_gaps = true;
    config_.quendal_flags_.check_order = true;
    Connection& c = Open("A", "239.195.31.1", 23101);
    Start();
    const std::vector<std::string> datagrams = SampleDatagrams();
    Send(c, datagrams);
    Finish();
    EXPECT_EQ(Errors(), "");
    const std::string report = WithoutTimes(c.output());
    // Times are stripped before comparing, so only the found gaps, order errors and duplicates
    // must agree with the analysis of the recording.
    EXPECT_EQ(report, WithoutTimes(DecodeRecording<GapHunter>(datagrams)));
    for (const char* line :
        { "Period: [2026-03-02 10:00:00.799, 2026-03-02 10:00:00.806], Gap: (399, 403), Gap size: 3\n",
            "SendingTime: 2026-03-02 10:00:03.203, Incorrect message order: (prev. MsgSeqNum=1602, 1601)\n",
            "SendingTime: 2026-03-02 10:00:04.001, Message duplicate: (prev. MsgSeqNum=2000, 2000)\n",
            "20260302100005600 SequenceReset, NewSeqNo= 5000\n" }) {
        // Each planted gap, out-of-order message, duplicate and sequence reset must appear as its
        // own report line.
        EXPECT_NE(report.find(line), std::string::npos) << line;
    }
    // the process log names the connection
    EXPECT_NE(Info().find("FUT/A, Period: [2026-03-02 10:00:00.799, 2026-03-02 10:00:00.806], Gap: (399, 403)"),
        std::string::npos)
        << Info();
}

TEST_F(LiveConnections, MessageSplitOverTwoDatagramsIsCompletedWhileAnotherConnectionIsServed)
{
    Connection& a = Open("A", "239.195.32.1", 23201);
    Connection& b = Open("B", "239.195.32.2", 23202);
    Start();
    // Only the first 40 bytes are sent at first. The header is read, headers becomes 1, and the
    // message stays incomplete.
    const std::string split = Datagram(251); // a snapshot of more than 100 bytes
    Sender().send(a.group, a.port, split.substr(0, 40));
    ASSERT_TRUE(testfast::WaitUntil([&] { return a.headers == 1; }));
    // B is served while A is still waiting for the rest of its message.
    Send(b, Datagrams({ 7, 8 }));
    ASSERT_TRUE(testfast::WaitUntil([&] { return b.messages() == 2; }));
    // The first part alone must not produce a message.
    EXPECT_EQ(a.messages(), 0u);
    Sender().send(a.group, a.port, split.substr(40));
    ASSERT_TRUE(testfast::WaitUntil([&] { return a.messages() == 1; }));
    Send(a, Datagrams({ 252 }));
    ASSERT_TRUE(testfast::WaitUntil([&] { return a.messages() == 2; }));
    Finish();
    EXPECT_EQ(Errors(), "");
    // The two parts joined must decode exactly like the whole datagram does from a recording.
    EXPECT_EQ(a.output(), DecodeRecording<Interpreter>(Datagrams({ 251, 252 })));
    EXPECT_EQ(SeqNums(b.output()), (std::vector<uint32_t> { 7, 8 }));
}

TEST_F(LiveConnections, BadDatagramCostsOnlyItselfAndItsConnectionGoesOnWithTheNext)
{
    Connection& a = Open("A", "239.195.33.1", 23301);
    Connection& b = Open("B", "239.195.33.2", 23302);
    Start();
    // An unknown template id, then a whole message that only a decoder going on where the
    // bad one stopped would take.
    const std::string bad = testfast::FastWriter().le32(11).pmap({ true }).u(77).str() + Datagram(99);
    // Sends alternate between connections, so the error on A comes between good datagrams on both.
    Send(a, Datagrams({ 10 }));
    Send(b, Datagrams({ 20 }));
    Send(a, { bad, Datagram(12) });
    Send(b, Datagrams({ 21 }));
    ASSERT_TRUE(testfast::WaitUntil([&] { return a.messages() == 2 && b.messages() == 2; }));
    Finish();
    // Exactly one error, naming connection A and the unknown template id. The message appended
    // after the bad one in the same datagram is not decoded.
    EXPECT_EQ(Errors(), "Decoding error on FUT/A: [ERR D9] Unknown template ID:77\n");
    // Three headers were read: 10, the bad datagram and 12.
    EXPECT_EQ(a.headers, 3u);
    EXPECT_EQ(SeqNums(a.output()), (std::vector<uint32_t> { 10, 12 }));
    EXPECT_EQ(SeqNums(b.output()), (std::vector<uint32_t> { 20, 21 }));
}

// Three connections share one group and port. Two join only a given source, one joins any source.
// The datagrams come from a peer network.
TEST_F(LiveConnections, SourceSpecificJoinsTakeOnlyTheirSourceAndAPlainJoinTakesAll)
{
    testfast::PeerNamespace peer;
    config_.multicast_config_.listen_address_ = testfast::PeerNamespace::LOCAL_ADDRESS;
    const char* group = "239.195.34.1";
    Connection& right = Open("right", group, 23401, testfast::PeerNamespace::REMOTE_ADDRESS);
    Connection& other = Open("other", group, 23401, "10.200.0.3");
    Connection& plain = Open("plain", group, 23401);
    Start();
    // In turn from the peer's own address, from a second one, and from its own again.
    ASSERT_TRUE(peer.runInside([group] {
        // Gives the peer a second source address, the one the "other" connection joined.
        testfast::runCommand("ip addr add 10.200.0.3/24 dev brwk1");
        testfast::MulticastSender(testfast::PeerNamespace::REMOTE_ADDRESS).send(group, 23401, Datagram(1));
        testfast::MulticastSender("10.200.0.3").send(group, 23401, Datagram(2));
        testfast::MulticastSender(testfast::PeerNamespace::REMOTE_ADDRESS).send(group, 23401, Datagram(3));
        return true;
    }));
    ASSERT_TRUE(
        testfast::WaitUntil([&] { return right.messages() == 2 && other.messages() == 1 && plain.messages() == 3; }));
    Finish();
    EXPECT_EQ(Errors(), "");
    // Datagrams reach a socket in the order sent: one taken wrongly would show in between.
    EXPECT_EQ(SeqNums(right.output()), (std::vector<uint32_t> { 1, 3 }));
    EXPECT_EQ(SeqNums(other.output()), (std::vector<uint32_t> { 2 }));
    EXPECT_EQ(SeqNums(plain.output()), (std::vector<uint32_t> { 1, 2, 3 }));
}

TEST_F(LiveConnections, ConnectionThatCannotStartThrowsWithItsCause)
{
    // Builds the expected text from the address parser itself, so the case does not depend on that
    // library's wording.
    const auto parserError = [](const std::string& text) {
        try {
            boost::asio::ip::make_address(text);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const std::string joinFailure = " joining multicast group  for feed default: 239.195.35.1 via interface ";
    struct Case
    {
        const char* name;
        std::string listen;
        std::string bind;
        std::string source;
        std::string group;
        int port;
        std::string folder;
        std::string what;
        std::string errorStart; // of the one Error line, which ends with errorEnd
        std::string errorEnd;
        // Whether the output file exists after the failure. The socket failures leave the file in
        // place, while bad addresses, the port and the missing folder leave none.
        bool outputMade;
    };
    const std::string missing = dir_.file("missing");
    const Case cases[] = {
        { "bind address not local", "127.0.0.1", "10.9.9.9", "0.0.0.0", "239.195.35.1", 23501, "",
            "MulticastReceiver start fail: 239.195.35.1 23501", "Error bind: ", joinFailure + "127.0.0.1:23501\n",
            true },
        { "plain join refused", "10.9.9.9", "0.0.0.0", "0.0.0.0", "239.195.35.1", 23502, "",
            "MulticastReceiver start fail: 239.195.35.1 23502", "Error set_option: ", joinFailure + "10.9.9.9:23502\n",
            true },
        { "source-specific join refused", "10.9.9.9", "0.0.0.0", "127.0.0.1", "239.195.35.1", 23503, "",
            "MulticastReceiver start fail: 239.195.35.1 23503", "Error set_option: ", joinFailure + "10.9.9.9:23503\n",
            true },
        { "group not an address", "127.0.0.1", "0.0.0.0", "0.0.0.0", "239.195.35.300", 23504, "",
            parserError("239.195.35.300"), "", "", false },
        { "source not an address", "127.0.0.1", "0.0.0.0", "10.50.1.x", "239.195.35.1", 23505, "",
            parserError("10.50.1.x"), "", "", false },
        { "port out of range", "127.0.0.1", "0.0.0.0", "0.0.0.0", "239.195.35.1", 70000, "", "Invalid port: 70000", "",
            "", false },
        { "output folder missing", "127.0.0.1", "0.0.0.0", "0.0.0.0", "239.195.35.1", 23506, "missing/",
            "Can't open file: " + missing + "/conn.txt", "", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The error log grows across cases, so only the text after this offset belongs to the
        // current case.
        const size_t before = Errors().size();
        config_.multicast_config_.listen_address_ = c.listen;
        config_.multicast_config_.bind_address_ = c.bind;
        const std::string base = dir_.file(c.folder + "conn");
        std::string what = "no exception";
        try {
            // The constructor itself must throw. No Start or Run is needed for the failure.
            MulticastReceiver receiver(config_, base, sample::Registry(), io_, c.source, c.group, c.port,
                std::make_shared<MessageCounter>(statsWriter_, 1000), "FUT/conn",
                std::make_unique<MsgSeqNumHeaderAnalyser>(4), logger_);
        } catch (const std::exception& e) {
            what = e.what();
        }
        EXPECT_EQ(what, c.what);
        const std::string errors = Errors().substr(before);
        if (c.errorStart.empty()) {
            EXPECT_EQ(errors, "");
        } else {
            // rfind with position 0 checks that the errors start with errorStart.
            EXPECT_EQ(errors.rfind(c.errorStart, 0), 0u) << errors;
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
            // Checks that the errors end with errorEnd. The size must be strictly larger, so some
            // cause text lies between the two parts.
            EXPECT_TRUE(errors.size() > c.errorEnd.size()
                && errors.compare(errors.size() - c.errorEnd.size(), c.errorEnd.size(), c.errorEnd) == 0)
                << errors;
        }
        EXPECT_EQ(std::filesystem::exists(base + ".txt"), c.outputMade);
        // Removing the file makes the next case's existence check start clean.
        std::filesystem::remove(base + ".txt");
    }
}

// The parameter names which connection is stopped: "A", whose message is incomplete, or "B".
class LiveConnectionStopped : public LiveConnections, public ::testing::WithParamInterface<const char*>
{};

TEST_P(LiveConnectionStopped, StopFromAnotherThreadEndsAWaitForTheRestOfAMessage)
{
    Connection& a = Open("A", "239.195.36.1", 23601);
    Connection& b = Open("B", "239.195.36.2", 23602);
    Start();
    Sender().send(a.group, a.port, Datagram(251).substr(0, 40));
    ASSERT_TRUE(testfast::WaitUntil([&] { return a.headers == 1; }));
    // Served from inside A's wait: the network thread is waiting there now.
    Send(b, Datagrams({ 7 }));
    ASSERT_TRUE(testfast::WaitUntil([&] { return b.messages() == 1; }));
    (std::string(GetParam()) == "A" ? a : b).receiver->Stop();
    WaitForTheNetworkThread();
    // The first part of A's message never becomes a message.
    EXPECT_EQ(a.messages(), 0u);
    EXPECT_EQ(Errors(), ""); // a message cut by the stop is no decoding error
}

INSTANTIATE_TEST_SUITE_P(WaitingOrOther, LiveConnectionStopped, ::testing::Values("A", "B"));

TEST_F(LiveConnections, ReceiveBufferSizeIsSetOnTheConnectionsSocket)
{
    Connection& c = Open("A", "239.195.37.1", 23701);
    // The option is set on the socket made by the constructor, so no Start is needed before the
    // socket listing is read.
    c.receiver->SetReceiveBufSize(100000);
    const std::string sockets = testfast::udpSocketsOnPort(23701);
    // the kernel keeps twice what it is asked for, for its own bookkeeping
    EXPECT_NE(sockets.find(",rb200000,"), std::string::npos) << sockets;
}

TEST_F(LiveConnections, ResetTemplateMessagesAreDecodedButNotPassedOn)
{
    Connection& c = Open("A", "239.195.38.1", 23801);
    Start();
    // This datagram carries only a reset message and no sequence-numbered sample message.
    const std::string reset = testfast::FastWriter().le32(2).pmap({ true }).u(120).str();
    Send(c, { Datagram(1), reset, Datagram(3) });
    ASSERT_TRUE(testfast::WaitUntil([&] { return c.messages() == 2; }));
    Finish();
    EXPECT_EQ(Errors(), "");
    // All three headers were read, but only messages 1 and 3 reach the output.
    EXPECT_EQ(c.headers, 3u);
    EXPECT_EQ(SeqNums(c.output()), (std::vector<uint32_t> { 1, 3 }));
}

TEST_F(LiveConnections, SideValuesArePrintedWithTheirOwnMessageAndNotKeptWhereNothingPrintsThem)
{
    // Both side values are switched on, so each decoded message carries "ts" and "ts_diff" besides
    // its TemplateID.
    config_.quendal_flags_.with_timestamp = true;
    config_.quendal_flags_.with_time_diff = true;
    config_.output_file_format_ = "json";
    Connection& json = Open("json", "239.195.39.1", 23901);
    config_.output_file_format_ = "ts-json";
    Connection& silent = Open("silent", "239.195.39.2", 23902);
    Start();
    std::vector<std::string> datagrams;
    for (uint32_t seq = 1; seq <= 200; ++seq) {
        datagrams.push_back(Datagram(seq));
    }
    Send(json, datagrams);
    Send(silent, datagrams);
    ASSERT_TRUE(testfast::WaitUntil([&] { return json.messages() == 200 && silent.messages() == 200; }));
    Finish();
    // The "ts-json" connection writes nothing, yet it must still decode all 200 messages without
    // keeping side values.
    EXPECT_EQ(silent.output(), "");
    const std::string output = json.output();
    static const std::regex record(
        R"(\[?\{"ts": \d+, "ts_diff": -?\d+, "TemplateID": \d\}, \{"MessageType": .*\}[,\]])");
    std::istringstream lines(output);
    std::string line;
    size_t records = 0;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, record)) << line;
        ++records;
    }
    // 200 lines for 200 messages, so no message lost its side values or took another's.
    EXPECT_EQ(records, 200u);
}

TEST_F(LiveConnections, DecodedOutputIsCurrentWheneverTheFeedPauses)
{
    Connection& c = Open("A", "239.195.40.1", 24001);
    Start();
    // Far less than a block of the output: only a flush of the held records writes them.
    for (uint32_t last : { 10u, 20u }) {
        // Sends 1 to 10, then 11 to 20. After each batch the file must hold every message so far
        // while the connection stays open.
        Send(c, Datagrams(last - 9, last));
        EXPECT_TRUE(testfast::WaitUntil([&] { return SeqNums(c.output()).size() == last; }))
            << "the file holds " << SeqNums(c.output()).size() << " of " << last << " messages";
    }
    EXPECT_EQ(Errors(), "");
}

TEST_F(LiveConnections, FailedWriteOfTheDecodedOutputIsReportedOnceNamingTheFile)
{
    // Writes to "A.txt" go to the full device, so each write of the decoded output fails.
    std::filesystem::create_symlink("/dev/full", dir_.file("A.txt"));
    Connection& c = Open("A", "239.195.41.1", 24101);
    Start();
    Send(c, Datagrams(1, 30));
    // Decoding goes on despite the failed writes: all 30 messages are counted.
    ASSERT_TRUE(testfast::WaitUntil([&] { return c.messages() == 30; }));
    Finish();
    // One error line for the whole run of 30 messages, naming the output file.
    EXPECT_EQ(Errors(), "Can't write file: " + c.base + ".txt\n");
}
