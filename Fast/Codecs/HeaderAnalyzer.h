#pragma once
#include "Fast/Codecs/DataSource.h"
#include "Fast/Common/Types.h"

#include <cstddef>

namespace Fast {
namespace Codecs {

// Consumes the non-FAST bytes in front of a packet or message (sequence number, time
// stamp) from the assembler's data source, just before the decoder reads the message.
class HeaderAnalyzer
{
public:
    virtual ~HeaderAnalyzer() = default;

    // True once the header is consumed; false when the source ran dry (bytes read stay read).
    virtual bool analyzeHeader(DataSource& source, size_t& blockSize, bool& skip) = 0;
    virtual bool supportsSequenceNumber() const { return false; }
    virtual uint32 getSequenceNumber(const uchar* /*header*/) const { return 0; }
    virtual void reset() {}
};

// Analyser for data without headers.
class NoHeaderAnalyzer : public HeaderAnalyzer
{
public:
    ~NoHeaderAnalyzer() override = default;
    bool analyzeHeader(DataSource& /*source*/, size_t& blockSize, bool& skip) override
    {
        blockSize = 0;
        skip = false;
        return true;
    }
};

} // namespace Codecs
} // namespace Fast
