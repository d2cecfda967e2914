/*
 * Out-of-line parts of the ASCII field instruction: building the template's initial value, the
 * error thrown when the data ends inside a string, the two tail-delta error texts and the binding
 * of its decode function. readDeltaValue and the texts override FieldInstructionStringBase, so the
 * shared string operators can report ASCII-specific messages.
 */
#include "Fast/Codecs/FieldInstructionAscii.h"
#include "Fast/Codecs/Decoder.h"
#include "Fast/Messages/Field.h"

namespace Fast {
namespace Codecs {

FieldInstructionAscii::FieldInstructionAscii(const std::string& name, const std::string& fieldNamespace)
    : FieldInstructionStringBase(ValueType::ASCII, name, fieldNamespace)
{}

FieldInstructionAscii::FieldInstructionAscii()
    : FieldInstructionStringBase(ValueType::ASCII)
{}

FieldInstructionAscii::~FieldInstructionAscii() = default;

void FieldInstructionAscii::interpretValue(const std::string& value)
{
    initialValue_ = Messages::FieldAscii::create(value);
}

// Reached from decodeAsciiFromSource when decodeAscii returns false; throwing means a string cut
// short never reaches the builder.
void FieldInstructionAscii::endOfData() const
{
    throw EncodingError(
        std::string(ErrorCode::U03) + " End of data while decoding ASCII string. Field: " + identity_.getName());
}

// Reads as mandatory: a lone 0x80 masks to a single 0x00, which checkEmptyAscii turns into an
// empty string, never null.
void FieldInstructionAscii::readDeltaValue(DataSource& source, Decoder&, WorkingBuffer& buffer) const
{
    decodeAsciiFromSource(source, true, buffer);
}

const char* FieldInstructionAscii::deltaBackText() const
{
    return "ASCII tail delta back length exceeds length of previous string.";
}

const char* FieldInstructionAscii::deltaFrontText() const
{
    return "ASCII tail delta front length exceeds length of previous string.";
}

// The class is final, so each operator's lambda calls this class's operations directly; copy and
// increment with a named pmap bit still go through the operator.
FieldInstruction::DecodeFunction FieldInstructionAscii::decodeFunction() const
{
    return decodeFunctionFor<FieldInstructionAscii>(*fieldOp_);
}

} // namespace Codecs
} // namespace Fast
