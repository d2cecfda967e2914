#pragma once
#include "Fast/Codecs/FieldInstruction.h"
#include "Fast/Common/ValueType.h"
#include "Fast/Messages/ValueMessageBuilder.h"

namespace Fast {
namespace Codecs {

// Operator rules shared by the ASCII, Unicode and byte-vector instructions; the subclasses
// say how a value is read and how a missing previous value is judged.
class FieldInstructionStringBase : public FieldInstruction
{
public:
    FieldInstructionStringBase(ValueType::Type type, const std::string& name, const std::string& fieldNamespace);
    FieldInstructionStringBase(ValueType::Type type);

    void decodeNop(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    void decodeConstant(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    void decodeDefault(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    using FieldInstruction::decodeCopy;
    void decodeCopy(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    void decodeDelta(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    void decodeTail(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;

    ValueType::Type getType() const { return type_; }

protected:
    // Reads one value into the decoder's working buffer; false for null.
    virtual bool readValue(DataSource& source, Decoder& decoder, WorkingBuffer& buffer) const = 0;
    // Reads the never-null value of a delta.
    virtual void readDeltaValue(DataSource& source, Decoder& decoder, WorkingBuffer& buffer) const = 0;
    // ASCII copy treats a null entry as having no value; Unicode and bytes fall back to the
    // operator's value.
    virtual bool nullEntryUsesOperatorValue() const = 0;
    virtual const char* deltaBackText() const = 0;
    virtual const char* deltaFrontText() const = 0;

    ValueType::Type type_;

private:
    void deliver(Builder& builder, const uchar* data, size_t size) const
    {
        builder.addValue(identity_, type_, data, size);
    }
    void deliverOperatorValue(Builder& builder, DictionaryEntry* store) const;
    // The bit is clear: deliver the previous value, or the operator's when there is none.
    void deliverPrevious(DictionaryEntry& entry, bool operatorValueOnNull, Decoder& decoder, Builder& builder) const;
};

} // namespace Codecs
} // namespace Fast
