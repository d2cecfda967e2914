#pragma once
#include "Fast/Codecs/FieldInstructionStringBase.h"
#include "Fast/Messages/Field.h"

namespace Fast {
namespace Codecs {

// Common base of the length-prefixed kinds: a stop-bit length, then that many bytes.
class FieldInstructionBlob : public FieldInstructionStringBase
{
public:
    ~FieldInstructionBlob() override;

    // A length element inside is accepted and ignored.
    void addLengthInstruction(const FieldInstructionPtr& field) override;
    void interpretValue(const std::string& value) override;

    bool decodeBlobFromSource(DataSource& source, Context& context, bool mandatory, WorkingBuffer& buffer) const;

protected:
    FieldInstructionBlob(ValueType::Type type, const std::string& name, const std::string& fieldNamespace);
    explicit FieldInstructionBlob(ValueType::Type type);

    bool readValue(DataSource& source, Decoder& decoder, WorkingBuffer& buffer) const override;
    void readDeltaValue(DataSource& source, Decoder& decoder, WorkingBuffer& buffer) const override;
    bool nullEntryUsesOperatorValue() const override { return true; }
    const char* deltaBackText() const override;
    const char* deltaFrontText() const override;

private:
    Messages::FieldCPtr initialValue_;
};

// A Unicode string field, carried as UTF-8 bytes.
class FieldInstructionUtf8 final : public FieldInstructionBlob
{
public:
    FieldInstructionUtf8(const std::string& name, const std::string& fieldNamespace);
    FieldInstructionUtf8();

    DecodeFunction decodeFunction() const override;
};

// A byte-vector field.
class FieldInstructionByteVector final : public FieldInstructionBlob
{
public:
    FieldInstructionByteVector(const std::string& name, const std::string& fieldNamespace);
    FieldInstructionByteVector();

    DecodeFunction decodeFunction() const override;
};

} // namespace Codecs
} // namespace Fast
