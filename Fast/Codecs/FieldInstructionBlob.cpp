/*
 * Length-prefixed string fields: UTF-8 and byte vectors share the read of a stop-bit length
 * followed by that many bytes. They differ only in the value kind the template's initial value
 * becomes and in the class decodeFunctionFor binds to. readValue follows the field's presence,
 * while readDeltaValue always reads as mandatory. The Decoder is passed on as the Context, which
 * receives overflow and end-of-data reports.
 */
#include "Fast/Codecs/FieldInstructionBlob.h"
#include "Fast/Codecs/Decoder.h"
#include "Fast/Messages/Field.h"

namespace Fast {
namespace Codecs {

FieldInstructionBlob::FieldInstructionBlob(
    ValueType::Type type, const std::string& name, const std::string& fieldNamespace)
    : FieldInstructionStringBase(type, name, fieldNamespace)
{}

FieldInstructionBlob::FieldInstructionBlob(ValueType::Type type)
    : FieldInstructionStringBase(type)
{}

FieldInstructionBlob::~FieldInstructionBlob() = default;

void FieldInstructionBlob::addLengthInstruction(const FieldInstructionPtr&) {}

void FieldInstructionBlob::interpretValue(const std::string& value)
{
    // type_ comes from the constructor; any type other than UTF8 builds a byte vector.
    if (type_ == ValueType::UTF8) {
        initialValue_ = Messages::FieldUtf8::create(value);
    } else {
        initialValue_ = Messages::FieldByteVector::create(value);
    }
}

bool FieldInstructionBlob::decodeBlobFromSource(
    DataSource& source, Context& context, bool mandatory, WorkingBuffer& buffer) const
{
    // Overflow is checked (false), so a length beyond 32 bits is reported through unsignedOverflow
    // rather than wrapped.
    uint32 length = 0;
    decodeUnsignedInteger<uint32>(source, context, length, identity_.getName(), false);
    // An optional field's length is nullable: 0 is null and nothing more is read; otherwise it is
    // one above the byte count, e.g. a wire length of 4 means three bytes.
    if (!mandatory) {
        if (length == 0) {
            return false;
        }
        --length;
    }
    decodeByteVector(context, source, identity_.getName(), buffer, length);
    return true;
}

bool FieldInstructionBlob::readValue(DataSource& source, Decoder& decoder, WorkingBuffer& buffer) const
{
    return decodeBlobFromSource(source, decoder, mandatory_, buffer);
}

void FieldInstructionBlob::readDeltaValue(DataSource& source, Decoder& decoder, WorkingBuffer& buffer) const
{
    // A delta payload is never null, so a length of 0 here is an empty value; the return value is
    // ignored because it is always true.
    decodeBlobFromSource(source, decoder, true, buffer);
}

const char* FieldInstructionBlob::deltaBackText() const
{
    return "String tail delta back length exceeds length of previous string.";
}

const char* FieldInstructionBlob::deltaFrontText() const
{
    return "String tail delta front length exceeds length of previous string.";
}

FieldInstructionUtf8::FieldInstructionUtf8(const std::string& name, const std::string& fieldNamespace)
    : FieldInstructionBlob(ValueType::UTF8, name, fieldNamespace)
{}

FieldInstructionUtf8::FieldInstructionUtf8()
    : FieldInstructionBlob(ValueType::UTF8)
{}

FieldInstructionByteVector::FieldInstructionByteVector(const std::string& name, const std::string& fieldNamespace)
    : FieldInstructionBlob(ValueType::BYTEVECTOR, name, fieldNamespace)
{}

FieldInstructionByteVector::FieldInstructionByteVector()
    : FieldInstructionBlob(ValueType::BYTEVECTOR)
{}

FieldInstruction::DecodeFunction FieldInstructionUtf8::decodeFunction() const
{
    return decodeFunctionFor<FieldInstructionUtf8>(*fieldOp_);
}

// Both classes are final, so decodeFunctionFor calls their operations directly rather than through
// the virtual table.
FieldInstruction::DecodeFunction FieldInstructionByteVector::decodeFunction() const
{
    return decodeFunctionFor<FieldInstructionByteVector>(*fieldOp_);
}

} // namespace Codecs
} // namespace Fast
