#pragma once
// A replay-service double: a TCP server on 127.0.0.1 (ephemeral port) that plays a script
// against the recovery client: checks the FIX frames it receives (BodyLength, CheckSum,
// MessageType) and sends FAST reply frames. Every wait is bounded; the server stops with the
// object.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/fast_writer.h"

namespace testfast {

// Reply frames of the sample templates (samples/templates.xml): a 4-byte little-endian length
// and one FAST message.
std::string ReplyFrame(const std::string& fastMessage);
std::string LogonReply(uint32_t msgSeqNum = 1);
std::string LogoutReply(uint32_t msgSeqNum, const std::string& text = {});
// An incremental refresh with one entry: the kind of message the service replays.
std::string IncrementalReply(uint32_t msgSeqNum);
std::string HeartbeatReply(uint32_t msgSeqNum);

class ReplayService
{
public:
    struct Step
    {
        enum Kind { Expect, Send, SendInTwo, Stall, Close } kind;
        std::string data; // Expect: the MessageType; Send: the bytes
        size_t split = 0; // SendInTwo: bytes in the first segment
    };
    static Step Expect(char messageType) { return { Step::Expect, std::string(1, messageType) }; }
    static Step Send(std::string bytes) { return { Step::Send, std::move(bytes) }; }
    static Step SendInTwo(std::string bytes, size_t split) { return { Step::SendInTwo, std::move(bytes), split }; }
    // Sends nothing more and waits for the client to close.
    static Step Stall() { return { Step::Stall, {} }; }
    // Closes the connection at once.
    static Step Close() { return { Step::Close, {} }; }
    // The Logon answered and the request taken, then replay.
    static std::vector<Step> Conversation(std::vector<Step> replay)
    {
        std::vector<Step> script { Expect('A'), Send(LogonReply()), Expect('V') };
        script.insert(script.end(), replay.begin(), replay.end());
        return script;
    }

    // Plays script on each of up to connections connections, one after the other.
    explicit ReplayService(std::vector<Step> script, size_t connections = 1, int timeoutSeconds = 20);
    // Plays scripts[i] on the connection i, one after the other.
    ReplayService(std::vector<std::vector<Step>> scripts, int timeoutSeconds);
    ~ReplayService();
    ReplayService(const ReplayService&) = delete;
    ReplayService& operator=(const ReplayService&) = delete;

    uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Waits until step index of a connection has begun (or the server ended).
    bool WaitForStep(size_t connection, size_t step);
    // Waits for the server to end (every connection played, or the time-out) and stops it.
    void Finish();

    // After Finish: every FIX frame received in order, and every deviation from the script
    // (a malformed frame, an unexpected MessageType, bytes after the script, a time-out).
    const std::vector<std::string>& frames() const { return frames_; }
    const std::vector<std::string>& problems() const { return problems_; }
    size_t connectionsServed() const { return served_; }
    // Whether a client has connected so far, accepted or still waiting to be: a connection
    // the server has not taken yet counts as much as one it has served.
    bool Connected();

private:
    void Serve();
    void Play(int fd, size_t connection);
    bool ReadFix(int fd, std::string& pending, std::string& frame);
    bool WaitReadable(int fd);
    bool WriteAll(int fd, const std::string& bytes);
    bool WaitSent(int fd);
    void Reached(size_t connection, size_t step);
    void Problem(const std::string& text);

    std::vector<std::vector<Step>> scripts_;
    int timeoutMs_;
    int listener_ = -1;
    int wake_[2] = { -1, -1 }; // written when the server must end
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable progress_;
    size_t reachedConnection_ = 0;
    size_t reachedStep_ = 0;
    bool ended_ = false;
    std::vector<std::string> frames_;
    std::vector<std::string> problems_;
    size_t served_ = 0;
    size_t accepted_ = 0;
    std::thread thread_;
};

// FIX text written readably: every '|' becomes SOH.
inline std::string Soh(std::string text)
{
    for (char& c : text) {
        if (c == '|') {
            c = '\x01';
        }
    }
    return text;
}

} // namespace testfast
