#pragma once
#include "Fast/Communication/SynchReceiver.h"
#include "src/receivers/msg_exdata_buffer.h"
#include "src/receivers/pcap_reader.h"

#include <memory>
#include <string>

namespace receivers {

// Reads a capture into buffers, one UDP payload behind its 8-byte capture time each, and
// reports each delivered packet's addresses and ports as side-channel values.
class PCapReceiver : public Fast::Communication::SynchReceiver
{
public:
    PCapReceiver(const std::string& filename, std::shared_ptr<MsgExDataBuffer> exdata_buffer);
    ~PCapReceiver() override = default;

    void setExDataBuffer(std::shared_ptr<MsgExDataBuffer> exdata_buffer) { exdata_buffer_ = std::move(exdata_buffer); }

protected:
    bool initializeReceiver() override;
    bool fillBuffer(Fast::Communication::LinkedBuffer* buffer, boost::mutex::scoped_lock& lock) override;

private:
    void AddExData();

    std::string filename_;
    PCapReader reader_;
    std::shared_ptr<MsgExDataBuffer> exdata_buffer_;
};

} // namespace receivers
