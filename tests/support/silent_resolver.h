#pragma once
// A name resolver that never answers, for tests of what waits on name resolution: the test
// program moves into a mount and network namespace of its own (lo up) whose resolver
// configuration names a name server on 127.0.0.1 port 53 that takes every query, over UDP
// and TCP, and answers none. Host files and the name service switch are replaced as well,
// so that only that server is asked for a name.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace testfast {

class SilentResolver
{
public:
    // Call it first in a test, before any thread is started (the namespaces belong to the
    // calling thread and what it starts afterwards). Throws when the namespaces cannot be
    // made: such tests fail, never skip.
    SilentResolver();
    ~SilentResolver();
    SilentResolver(const SilentResolver&) = delete;
    SilentResolver& operator=(const SilentResolver&) = delete;

    // A name that only the silent server could answer.
    static constexpr const char* HOST = "replay.invalid.test";

    // Queries received so far (UDP datagrams and TCP connections).
    int queries() const { return queries_; }
    // Waits until a query has arrived; false when none does within the time.
    bool waitForQuery(int timeoutSeconds = 30) const;

private:
    void Serve();
    void Unmount();

    TempDir dir_;
    std::vector<std::string> mounted_;
    int udp_ = -1;
    int tcp_ = -1;
    int wake_[2] = { -1, -1 };
    std::atomic<int> queries_ { 0 };
    std::thread thread_;
};

} // namespace testfast
