#pragma once
// Test-only ends of a decoding pipeline for benchmarks and fuzz targets: a data source over
// bytes held elsewhere, and a consumer that takes every message and log request silently.
#include "Fast/Codecs/DataSource.h"
#include "Fast/Messages/MessageConsumer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace testfast {

// The given bytes as one run, like one datagram in a receive buffer; held elsewhere, or
// kept by the source when given as a string.
class MemorySource : public Fast::Codecs::DataSource
{
public:
    MemorySource() = default;
    MemorySource(const uint8_t* data, size_t size) { setBytes(data, size); }
    explicit MemorySource(std::string bytes)
        : owned_(std::move(bytes))
    {
        setBytes(reinterpret_cast<const uint8_t*>(owned_.data()), owned_.size());
    }
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;
    void setBytes(const uint8_t* data, size_t size)
    {
        sourceBuffer_ = data;
        sourceSize_ = size;
        sourcePosition_ = 0;
    }
    size_t consumed() const { return sourcePosition_; }
    bool getBuffer(const unsigned char*&, size_t&) override { return false; }

private:
    std::string owned_;
};

class QuietConsumer : public Fast::Codecs::MessageConsumer
{
public:
    bool wantLog(LogLevel) override { return false; }
    bool logMessage(LogLevel, const std::string&) override { return true; }
    bool reportDecodingError(const std::string&) override { return false; }
    bool reportCommunicationError(const std::string&) override { return false; }
    bool consumeMessage(Fast::Messages::Message&) override { return true; }
    bool consumeMessage(Fast::template_id_t, Fast::Messages::Message&) override { return true; }
    void decodingStarted() override {}
    void decodingStopped() override {}
};

} // namespace testfast
