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

    void decodeNop(DataSource& source, PresenceMap&, Decoder& decoder, Builder& builder) const override
    {
        decodeNopAs<FieldInstructionAscii>(source, decoder, builder);
    }
    void decodeDefault(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override
    {
        decodeDefaultAs<FieldInstructionAscii>(source, pmap, decoder, builder);
    }
    using FieldInstructionStringBase::decodeCopy;
    void decodeCopy(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override
    {
        decodeCopyAs<FieldInstructionAscii>(source, pmap, decoder, builder);
    }

    // Reads one value into the buffer; false for null. A value cut off by the end of the
    // data is an error, never a shortened value.
    virtual bool decodeAsciiFromSource(DataSource& source, bool mandatory, WorkingBuffer& buffer) const
    {
        if (!decodeAscii(source, buffer)) {
            endOfData();
        }
        if (!mandatory && checkNullAscii(buffer)) {
            return false;
        }
        if (checkEmptyAscii(buffer)) {
            buffer.clear(false, 0);
        }
        return true;
    }

protected:
    friend class FieldInstructionStringBase;

    // An optional field's null: the single byte 0x80.
    [[gnu::always_inline]] bool nullAtOnce(DataSource& source) const
    {
        if (mandatory_ || source.bytesInRun() == 0 || *source.runData() != 0x80) {
            return false;
        }
        source.skip(1);
        return true;
    }

    // A value of plain characters whose stop byte lies in the current run: neither null nor
    // empty nor starting with 0x00, so that none of the checks of decodeAsciiFromSource apply.
    [[gnu::always_inline]] bool readAtOnce(DataSource& source, WorkingBuffer& buffer) const
    {
        const unsigned char* run = source.runData();
        const size_t available = source.bytesInRun();
        if (available == 0 || run[0] == 0x00 || run[0] == 0x80) {
            return false;
        }
        return takeAsciiFromRun(source, buffer);
    }

    bool readValue(DataSource& source, Decoder&, WorkingBuffer& buffer) const override
    {
        return decodeAsciiFromSource(source, mandatory_, buffer);
    }
    void readDeltaValue(DataSource& source, Decoder& decoder, WorkingBuffer& buffer) const override;
    bool nullEntryUsesOperatorValue() const override { return false; }
    const char* deltaBackText() const override;
    const char* deltaFrontText() const override;

private:
    [[noreturn]] void endOfData() const;

    Messages::FieldCPtr initialValue_;
};

} // namespace Codecs
} // namespace Fast
