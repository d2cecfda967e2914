#pragma once
#include "Fast/Codecs/HeaderAnalyzer.h"

#include <cstddef>

// Consumes the sequence number in front of each message of a datagram and discards it.
class MsgSeqNumHeaderAnalyser : public Fast::Codecs::HeaderAnalyzer
{
public:
    explicit MsgSeqNumHeaderAnalyser(size_t headerSize)
        : headerSize_(headerSize)
    {}
    ~MsgSeqNumHeaderAnalyser() override = default;

    bool analyzeHeader(Fast::Codecs::DataSource& source, size_t& blockSize, bool& skip) override;

private:
    size_t headerSize_;
};
