#pragma once
#include "Fast/Codecs/HeaderAnalyzer.h"
#include "src/receivers/msg_exdata_buffer.h"

#include <cstddef>
#include <memory>

namespace receivers {

// Consumes the capture time the pcap receiver puts in front of each payload, recorded as
// "ts" in nanoseconds, and the header bytes after it.
class PCapHeaderAnalyser : public Fast::Codecs::HeaderAnalyzer
{
public:
    PCapHeaderAnalyser(const std::shared_ptr<MsgExDataBuffer>& exdata_buffer, size_t headerSize)
        : headerSize_(headerSize)
        , exdata_buffer_(exdata_buffer)
    {}
    ~PCapHeaderAnalyser() override = default;

    void setExDataBuffer(const std::shared_ptr<MsgExDataBuffer>& exdata_buffer) { exdata_buffer_ = exdata_buffer; }
    bool analyzeHeader(Fast::Codecs::DataSource& source, size_t& blockSize, bool& skip) override;

private:
    size_t headerSize_;
    std::shared_ptr<MsgExDataBuffer> exdata_buffer_;
};

} // namespace receivers
