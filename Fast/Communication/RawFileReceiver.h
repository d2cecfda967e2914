#pragma once
#include "Fast/Communication/SynchReceiver.h"

#include <istream>

namespace Fast {
namespace Communication {

// Reads a binary stream in chunks of the buffer size, whatever its content; the stream must
// outlive the receiver.
class RawFileReceiver : public SynchReceiver
{
public:
    explicit RawFileReceiver(std::istream& stream)
        : stream_(stream)
    {}
    ~RawFileReceiver() override = default;

    void resetService() override {}

protected:
    bool initializeReceiver() override;
    bool fillBuffer(LinkedBuffer* buffer, boost::mutex::scoped_lock& lock) override;

private:
    std::istream& stream_;
    bool needService_ = false;
};

} // namespace Communication
} // namespace Fast
