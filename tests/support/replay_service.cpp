/*
 * Runs the scripted server on its own thread. The constructor binds a loopback listener on a
 * kernel-chosen port and starts Serve, which accepts connections one at a time and lets Play walk
 * each connection's script, reading FIX frames with ReadFix and writing replies. Progress,
 * received frames and problems live under mutex_, and Reached wakes WaitForStep through progress_.
 * One byte written to the wake pipe makes every later WaitReadable return false, which is how the
 * destructor ends the thread; Finish instead joins once the scripts or their time-outs end it. The
 * free functions at the end build length-prefixed FAST replies for scripts.
 */
#include "support/replay_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "support/sample_feed.h"

namespace testfast {

namespace {

constexpr char kSoh = '\x01';

// Makes frames readable in problem texts by showing each SOH as '|'.
std::string Visible(std::string text)
{
    for (char& c : text) {
        if (c == kSoh) {
            c = '|';
        }
    }
    return text;
}

} // namespace

// Each of the connections plays its own copy of the same script.
ReplayService::ReplayService(std::vector<Step> script, size_t connections, int timeoutSeconds)
    : ReplayService(std::vector<std::vector<Step>>(connections, script), timeoutSeconds)
{}

ReplayService::ReplayService(std::vector<std::vector<Step>> scripts, int timeoutSeconds)
    : scripts_(std::move(scripts))
    , timeoutMs_(timeoutSeconds * 1000)
{
    // The pipe comes first because Serve polls its read end alongside every socket.
    if (::pipe(wake_) != 0) {
        throw std::runtime_error("pipe failed");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname then reads back which one it chose.
    addr.sin_port = 0;
    socklen_t length = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        throw std::runtime_error("the replay service double cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    // The thread starts last, since Serve uses the listener, the pipe and the port set above.
    thread_ = std::thread([this] { Serve(); });
}

ReplayService::~ReplayService()
{
    if (thread_.joinable()) {
        // The byte is never read, so every poll of the pipe from now on reports it, and the thread
        // leaves its current and any later wait at once.
        [[maybe_unused]] const auto n = ::write(wake_[1], "x", 1);
        thread_.join();
    }
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void ReplayService::Finish()
{
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool ReplayService::WaitForStep(size_t connection, size_t step)
{
    std::unique_lock lock(mutex_);
    // An end of the server also wakes the wait, but the result is then false, as it is on a
    // time-out.
    return progress_.wait_for(lock, std::chrono::milliseconds(timeoutMs_), [&] {
        // A script position counts as reached once the server is at or past it: waiting for
        // connection 1, step 2 ends at (1, 2), (1, 5) or (2, 0).
        return ended_ || reachedConnection_ > connection || (reachedConnection_ == connection && reachedStep_ >= step);
    }) && !ended_;
}

bool ReplayService::Connected()
{
    std::lock_guard lock(mutex_);
    pollfd waiting = { listener_, POLLIN, 0 };
    // A connection still in the listen queue makes the listener readable, so it counts before
    // accept takes it; the lock keeps Serve from moving it between the two checks.
    return accepted_ > 0 || ::poll(&waiting, 1, 0) > 0;
}

void ReplayService::Reached(size_t connection, size_t step)
{
    std::lock_guard lock(mutex_);
    reachedConnection_ = connection;
    reachedStep_ = step;
    progress_.notify_all();
}

void ReplayService::Problem(const std::string& text)
{
    std::lock_guard lock(mutex_);
    problems_.push_back(text);
}

bool ReplayService::WaitReadable(int fd)
{
    pollfd fds[2] = { { fd, POLLIN, 0 }, { wake_[0], POLLIN, 0 } };
    const int n = ::poll(fds, 2, timeoutMs_);
    // False on a time-out, a poll error or a wake byte, even if fd is readable too; a hang-up or
    // error counts as readable so that the next recv reports the end.
    return n > 0 && (fds[1].revents & POLLIN) == 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void ReplayService::Serve()
{
    // Connections are served strictly one after another, connection i playing scripts_[i].
    for (size_t connection = 0; connection < scripts_.size(); ++connection) {
        if (!WaitReadable(listener_)) {
            break; // nobody came in time, or the end was asked for
        }
        int fd = -1;
        {
            // Under the lock, so that Connected() sees it either waiting or accepted.
            std::lock_guard lock(mutex_);
            fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            accepted_ += fd >= 0 ? 1 : 0;
        }
        if (fd < 0) {
            Problem("accept failed");
            break;
        }
        Play(fd, connection);
        ::close(fd);
        std::lock_guard lock(mutex_);
        // Counts each accepted connection once Play has returned, whether its script ran to the
        // end or stopped early.
        ++served_;
    }
    std::lock_guard lock(mutex_);
    // Set however the loop stopped, so that waiters in WaitForStep stop waiting.
    ended_ = true;
    progress_.notify_all();
}

void ReplayService::Play(int fd, size_t connection)
{
    const std::vector<Step>& script = scripts_[connection];
    std::string pending; // received, not yet taken as a frame
    for (size_t step = 0; step < script.size(); ++step) {
        // Reached is called as each step begins, and with script.size() when the script ends, so
        // WaitForStep(c, script.size()) waits for the whole script.
        Reached(connection, step);
        const Step& s = script[step];
        switch (s.kind) {
        case Step::Expect: {
            std::string frame;
            if (!ReadFix(fd, pending, frame)) {
                Problem("no frame of MessageType " + s.data + " (step " + std::to_string(step) + ")");
                return;
            }
            {
                std::lock_guard lock(mutex_);
                // Every complete frame is kept, even one with the wrong MessageType.
                frames_.push_back(frame);
            }
            // The tag is matched between SOHs, so 35=A does not match inside another field such as
            // 135=A.
            const std::string marker = std::string(1, kSoh) + "35=" + s.data + kSoh;
            if (frame.find(marker) == std::string::npos) {
                Problem("expected MessageType " + s.data + ", got " + Visible(frame));
            }
            break;
        }
        case Step::Send:
            if (!WriteAll(fd, s.data)) {
                Problem("send failed at step " + std::to_string(step));
                return;
            }
            break;
        case Step::SendInTwo: {
            // TCP_NODELAY stops the kernel from holding the first part back to join it with later
            // data.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // The first part must have left as a segment of its own before the rest goes.
            if (!WriteAll(fd, s.data.substr(0, s.split)) || !WaitSent(fd) || !WriteAll(fd, s.data.substr(s.split))) {
                Problem("split send failed at step " + std::to_string(step));
                return;
            }
            break;
        }
        case Step::Stall:
            break; // the end of the script waits for the client
        case Step::Close:
            // Close skips the wait for the client; Serve closes the socket on return.
            Reached(connection, script.size());
            return;
        }
    }
    Reached(connection, script.size());
    // The client closes; whatever it still sends is beyond the script.
    while (true) {
        // recv returning 0 is the client's close; anything received before it, including what
        // ReadFix left in pending, is reported below.
        if (!WaitReadable(fd)) {
            Problem("the client did not close the connection");
            return;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            break;
        }
        pending.append(chunk, static_cast<size_t>(n));
    }
    if (!pending.empty()) {
        Problem("bytes after the script: " + Visible(pending));
    }
}

bool ReplayService::ReadFix(int fd, std::string& pending, std::string& frame)
{
    // 8=FIXT.1.1|9=<length>|<body of length bytes>10=<3 digits>|
    while (true) {
        // bodyLengthEnd is the second SOH, the one ending 9=<length>; with no SOH at all, npos + 1
        // wraps to 0 and the test below fails anyway.
        const size_t bodyLengthEnd = pending.find(kSoh, pending.find(kSoh) + 1);
        if (pending.find(kSoh) != std::string::npos && bodyLengthEnd != std::string::npos) {
            const std::string head = "8=FIXT.1.1" + std::string(1, kSoh) + "9=";
            if (pending.compare(0, head.size(), head) != 0) {
                Problem("frame does not start with BeginString and BodyLength: " + Visible(pending));
                return false;
            }
            // For 8=FIXT.1.1|9=5|35=A|10=nnn| the head is 13 bytes, bodyLengthEnd is 14 and digits
            // is "5"; the body spans bytes 15 to 19, bodyEnd is 20 and frameEnd is 27.
            const std::string digits = pending.substr(head.size(), bodyLengthEnd - head.size());
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
                Problem("bad BodyLength: " + Visible(pending));
                return false;
            }
            const size_t bodyEnd = bodyLengthEnd + 1 + std::stoul(digits);
            const size_t frameEnd = bodyEnd + 7; // 10=nnn|
            if (pending.size() >= frameEnd) {
                frame = pending.substr(0, frameEnd);
                pending.erase(0, frameEnd);
                // CheckSum is the sum of every byte before 10=, modulo 256, written as three
                // digits: a sum of 1029 gives 10=005.
                unsigned sum = 0;
                for (size_t i = 0; i < bodyEnd; ++i) {
                    sum += static_cast<unsigned char>(frame[i]);
                }
                char trailer[8];
                std::snprintf(trailer, sizeof trailer, "10=%03u%c", sum % 256, kSoh);
                // A wrong trailer is reported, but the frame is still returned, so the script goes
                // on.
                if (frame.compare(bodyEnd, 7, trailer) != 0) {
                    Problem("BodyLength or CheckSum wrong: " + Visible(frame));
                }
                return true;
            }
        }
        // Without a whole frame yet, more bytes are read; a time-out, a wake or a closed peer
        // fails the read.
        if (!WaitReadable(fd)) {
            return false;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        pending.append(chunk, static_cast<size_t>(n));
    }
}

bool ReplayService::WriteAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error here rather than a SIGPIPE to
        // the test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool ReplayService::WaitSent(int fd)
{
    // Acknowledged by the peer's stack: nothing of it can join the next segment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
    // Starts non-zero so that an ioctl failure on the first call yields false.
    int queued = 1;
    // SIOCOUTQ gives the bytes still in the send queue, unsent or unacknowledged; the loop spins
    // until that is 0 or the time-out passes.
    while (::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return queued == 0;
}

std::string ReplyFrame(const std::string& fastMessage)
{
    FastWriter w;
    // The length prefix counts the FAST message only, not its own four bytes.
    w.le32(static_cast<uint32_t>(fastMessage.size()));
    return w.str() + fastMessage;
}

std::string LogonReply(uint32_t msgSeqNum)
{
    FastWriter w;
    // Logon: SenderCompID, TargetCompID, MsgSeqNum, SendingTime, HeartBtInt, no DefaultApplVerID
    w.pmap({ true }).u(5).ascii("REPLAY").ascii("CLIENT").u(msgSeqNum).u(20260302100000000ULL).i(30).null();
    return ReplyFrame(w.str());
}

std::string LogoutReply(uint32_t msgSeqNum, const std::string& text)
{
    FastWriter w;
    w.pmap({ true }).u(6).ascii("REPLAY").ascii("CLIENT").u(msgSeqNum).u(20260302100000500ULL);
    if (text.empty()) {
        // An empty text is sent as null in place of the text field.
        w.null();
    } else {
        w.ascii(text, true);
    }
    return ReplyFrame(w.str());
}

std::string IncrementalReply(uint32_t msgSeqNum)
{
    sample::Message m;
    m.msgSeqNum = msgSeqNum;
    // Each number gets its own sending time, RptSeq and price: for msgSeqNum 3 the price is
    // mantissa 10003 at exponent -2, that is 100.03, with size 5.
    m.sendingTime = 20260302100000000ULL + msgSeqNum;
    sample::Entry e;
    e.entryType = "0";
    e.securityId = 42;
    e.rptSeq = msgSeqNum;
    e.px = sample::Decimal { -2, 10000 + msgSeqNum };
    e.size = sample::Decimal { 0, 5 };
    e.entryTime = 100000000;
    m.entries.push_back(e);
    return ReplyFrame(sample::EncodeIncremental(m));
}

std::string HeartbeatReply(uint32_t msgSeqNum)
{
    FastWriter w;
    w.pmap({ true }).u(3).u(msgSeqNum).u(20260302100000000ULL);
    return ReplyFrame(w.str());
}

} // namespace testfast
