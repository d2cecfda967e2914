#pragma once
#include "Fast/Codecs/FieldInstructionStringBase.h"
#include "Fast/Messages/Field.h"

namespace Fast {
namespace Codecs {

// An ASCII string field: stop-bit encoded characters.
class FieldInstructionAscii final : public FieldInstructionStringBase
{
public:
    FieldInstructionAscii(const std::string& name, const std::string& fieldNamespace);
    FieldInstructionAscii();
    ~FieldInstructionAscii() override;

    void interpretValue(const std::string& value) override;
    DecodeFunction decodeFunction() const override;

    // Reads one value into the buffer; false for null. A value cut off by the end of the
    // data is an error, never a shortened value.
    virtual bool decodeAsciiFromSource(DataSource& source, bool mandatory, WorkingBuffer& buffer) const;

protected:
    bool readValue(DataSource& source, Decoder& decoder, WorkingBuffer& buffer) const override;
    void readDeltaValue(DataSource& source, Decoder& decoder, WorkingBuffer& buffer) const override;
    bool nullEntryUsesOperatorValue() const override { return false; }
    const char* deltaBackText() const override;
    const char* deltaFrontText() const override;

private:
    Messages::FieldCPtr initialValue_;
};

} // namespace Codecs
} // namespace Fast
