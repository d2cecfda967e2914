#pragma once
#include "Fast/Codecs/HeaderAnalyzer.h"
#include "src/receivers/msg_exdata_buffer.h"

#include <memory>

// Consumes a raw dump record's header: the optional 8-byte receive time, recorded as "ts",
// and the 4-byte sequence number.
class McsHeaderAnalyser : public Fast::Codecs::HeaderAnalyzer
{
public:
    explicit McsHeaderAnalyser(bool is_msc_preamble)
        : is_msc_preamble_(is_msc_preamble)
    {}
    ~McsHeaderAnalyser() override = default;

    void setExDataBuffer(std::shared_ptr<receivers::MsgExDataBuffer> buffer) { exdata_buffer_ = std::move(buffer); }
    bool analyzeHeader(Fast::Codecs::DataSource& source, size_t& blockSize, bool& skip) override;

private:
    bool is_msc_preamble_;
    std::shared_ptr<receivers::MsgExDataBuffer> exdata_buffer_;
};
