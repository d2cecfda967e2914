#pragma once
// The sequence-number header of an incremental connection with periodic recovery: consumed
// like any other, and every number is handed to the feed group's restorer.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Fast/Codecs/HeaderAnalyzer.h"

namespace receivers {

// Rptr: a shared pointer to the restorer, which lives as long as an analyser holds it.
template <class Rptr>
class RecoveryHeaderAnalyzer : public Fast::Codecs::HeaderAnalyzer
{
public:
    RecoveryHeaderAnalyzer(Rptr restorer, size_t headerSize)
        : headerSize_(headerSize)
        , restorer_(std::move(restorer))
    {}
    ~RecoveryHeaderAnalyzer() override = default;

    // Little-endian number; blockSize and skip stay as the assembler set them.
    bool analyzeHeader(Fast::Codecs::DataSource& source, size_t& /*blockSize*/, bool& /*skip*/) override
    {
        uint32_t value = 0;
        for (size_t i = 0; i < headerSize_; ++i) {
            unsigned char byte = 0;
            if (!source.getByte(byte)) {
                return false;
            }
            value |= static_cast<uint32_t>(byte) << (8 * i % 32);
        }
        restorer_->SetSeqNum(value);
        return true;
    }

private:
    size_t headerSize_;
    Rptr restorer_;
};

} // namespace receivers
