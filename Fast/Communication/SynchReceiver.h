#pragma once
#include "Fast/Communication/Receiver.h"

#include <boost/thread/thread.hpp>

#include <memory>

namespace Fast {
namespace Communication {

// A receiver that fills and services its buffers on the calling thread.
class SynchReceiver : public Receiver
{
public:
    SynchReceiver() = default;
    ~SynchReceiver() override;

    // Services until the receiver stops and nothing it read is left.
    void run() override;
    bool waitBuffer() override { return true; }

    // One servicing pass; returns the number of times the assembler ran. Buffers filled
    // before the source ended are still serviced after the stop that the end caused, so a
    // caller that loops on it should go on while it returns non-zero.
    size_t tryServiceQueue();

private:
    std::unique_ptr<boost::thread> thread_;
    // The assembler refused to go on: nothing more is serviced.
    bool refused_ = false;
};

} // namespace Communication
} // namespace Fast
