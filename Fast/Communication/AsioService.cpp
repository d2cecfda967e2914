/*
 * Runs a shared I/O context on the calling thread and counts the threads doing so; a flag checked
 * on each pass stops the loop.
 */
#include "Fast/Communication/AsioService.h"

#include "Fast/Common/StandardError.h"

#include <exception>

namespace Fast {
namespace Communication {

void AsioService::run()
{
    ++runningThreadCount_;
    while (!stopping_) {
        try {
            const std::size_t handled = ioContext_.run();
            // When run returns without handling anything, no work was left, so looping again would
            // only spin.
            if (stopping_ || handled == 0) {
                break;
            }
        } catch (const std::exception& e) {
            Common::writeErrorLine(e.what());
        }
    }
    --runningThreadCount_;
}

void AsioService::stopService()
{
    stopping_ = true;
    ioContext_.stop();
}

} // namespace Communication
} // namespace Fast
