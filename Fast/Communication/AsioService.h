#pragma once
#include <boost/asio/io_context.hpp>

#include <atomic>

namespace Fast {
namespace Communication {

// Runs an I/O context owned elsewhere; several receivers may wrap the same context, and
// stopping any of them stops it for all.
class AsioService
{
public:
    explicit AsioService(boost::asio::io_context& ioContext)
        : ioContext_(ioContext)
    {}
    AsioService(const AsioService&) = delete;
    AsioService& operator=(const AsioService&) = delete;

    // Runs the context on the calling thread until this service stops, or the context
    // stops or runs out of work. A handler's exception is written to standard error and
    // the context runs on.
    void run();
    void stopService();
    long runningThreadCount() const { return runningThreadCount_; }
    boost::asio::io_context& ioContext() { return ioContext_; }

private:
    std::atomic<bool> stopping_ { false };
    std::atomic<long> runningThreadCount_ { 0 };
    boost::asio::io_context& ioContext_;
};

} // namespace Communication
} // namespace Fast
