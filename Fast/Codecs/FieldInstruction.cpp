/*
 * Base of all field instructions. It holds the field's identity, operator, presence and
 * application type. Every operator-specific decode method here reports a fatal S2 or U93 error, so
 * only the combinations a subclass overrides can decode. finalize sets the presence-map bit count,
 * and indexDictionaries passes the field's name to its operator. The static helpers raise the
 * shared overflow and end-of-data errors and read stop-bit ASCII strings and byte vectors.
 */
#include "Fast/Codecs/FieldInstruction.h"
#include "Fast/Codecs/Decoder.h"
#include "Fast/Codecs/SegmentBody.h"
#include <algorithm>
#include <cstring>

namespace Fast {
namespace Codecs {

namespace {
const std::string emptyId;
}

FieldInstruction::FieldInstruction(const std::string& name, const std::string& fieldNamespace)
    : identity_(name, fieldNamespace, emptyId)
    , fieldOp_(new FieldOpNop)
{}

FieldInstruction::FieldInstruction()
    : fieldOp_(new FieldOpNop)
{}

FieldInstruction::~FieldInstruction() = default;

void FieldInstruction::setFieldOp(const FieldOpPtr& fieldOp)
{
    fieldOp_ = fieldOp;
    // An operator that carries a value has it interpreted for this field's type as soon as it is
    // set.
    if (fieldOp_->hasValue()) {
        interpretValue(fieldOp_->getValue());
    }
}

void FieldInstruction::setApplicationType(const std::string& type, const std::string& ns)
{
    applicationType_ = type;
    applicationNamespace_ = ns;
    // Namespace "x" with type "T" gives "x.T"; an empty namespace gives plain "T".
    qualifiedApplicationType_ = ns.empty() ? type : ns + "." + type;
}

void FieldInstruction::setPresence(bool mandatory)
{
    mandatory_ = mandatory;
}

void FieldInstruction::setIgnoreOverflow(bool ignoreOverflow)
{
    ignoreOverflow_ = ignoreOverflow;
}

void FieldInstruction::setDictionaryName(const std::string&)
{
    // The base rejects the attribute; only instructions that override this accept it.
    throw TemplateDefinitionError("dictionary= attribute not allowed for this field instruction.");
}

void FieldInstruction::setSegmentBody(const SegmentBodyPtr&)
{
    // The base rejects segment bodies; only group-like instructions override this.
    throw TemplateDefinitionError("Group or Segment definition error.");
}

bool FieldInstruction::getSegmentBody(SegmentBodyCPtr&) const
{
    return false;
}

size_t FieldInstruction::fieldCount(const SegmentBody&) const
{
    return 1;
}

size_t FieldInstruction::expandedFieldCount() const
{
    SegmentBodyCPtr body;
    // A field without a body counts as 1 field; a body's expanded count is combined with 1 for the
    // field itself.
    if (!getSegmentBody(body) || !body) {
        return 1;
    }
    return SegmentBody::addFieldCounts(1, body->getExpandedFieldCount());
}

bool FieldInstruction::isPossiblyRecursive() const
{
    return false;
}

FieldInstruction::DecodeFunction FieldInstruction::decodeFunction() const
{
    // Picks, once per instruction, the decode function matching the operator's kind.
    return decodeFunctionFor<FieldInstruction>(*fieldOp_);
}

bool FieldInstruction::alwaysReadsBytes() const
{
    auto type = fieldOp_->opType();
    // Only NOP and DELTA are treated here as always consuming bytes.
    return type == FieldOp::OP_NOP || type == FieldOp::OP_DELTA;
}

FieldOpCPtr FieldInstruction::getFieldOp() const
{
    // For a NOP field with a body and a length instruction, such as a sequence, the length's
    // operator decides presence-map use.
    if (fieldOp_->opType() == FieldOp::OP_NOP) {
        SegmentBodyCPtr body;
        if (getSegmentBody(body) && body) {
            FieldInstructionCPtr length;
            if (body->getLengthInstruction(length)) {
                return length->getFieldOp();
            }
        }
    }
    return fieldOp_;
}

void FieldInstruction::finalize(TemplateRegistry&)
{
    // Each field takes 0 or 1 presence-map bits, and whether it takes one depends on its presence.
    presenceMapBits_ = getFieldOp()->usesPresenceMap(mandatory_) ? 1 : 0;
}

void FieldInstruction::indexDictionaries(DictionaryIndexer& indexer, const std::string& dictionaryName,
    const std::string& typeName, const std::string& typeNamespace)
{
    // The dictionary key is the field's local name and namespace.
    fieldOp_->indexDictionaries(
        indexer, dictionaryName, typeName, typeNamespace, identity_.getLocalName(), identity_.getNamespace());
}

void FieldInstruction::decodeConstant(DataSource&, PresenceMap&, Decoder& decoder, Builder&) const
{
    // Each default below reports a fatal error naming the field, since the operator does not apply
    // to this type.
    decoder.reportFatal(ErrorCode::S2, "Const Field Operator not supported for this data type.", identity_);
}

void FieldInstruction::decodeDefault(DataSource&, PresenceMap&, Decoder& decoder, Builder&) const
{
    decoder.reportFatal(ErrorCode::S2, "Default Field Operator not supported for this data type.", identity_);
}

void FieldInstruction::decodeCopy(DataSource&, PresenceMap&, Decoder& decoder, Builder&) const
{
    decoder.reportFatal(ErrorCode::S2, "Copy Field Operator not supported for this data type.", identity_);
}

void FieldInstruction::decodeCopy(DataSource&, bool, Decoder& decoder, Builder&) const
{
    // The bool overloads get a presence bit that was already read; U93 marks them as unsupported.
    decoder.reportFatal(
        ErrorCode::U93, "Copy with specific presence map bit not supported for this data type.", identity_);
}

void FieldInstruction::decodeDelta(DataSource&, PresenceMap&, Decoder& decoder, Builder&) const
{
    decoder.reportFatal(ErrorCode::S2, "Delta Field Operator not supported for this data type.", identity_);
}

void FieldInstruction::decodeIncrement(DataSource&, PresenceMap&, Decoder& decoder, Builder&) const
{
    decoder.reportFatal(ErrorCode::S2, "Increment Field Operator not supported for this data type.", identity_);
}

void FieldInstruction::decodeIncrement(DataSource&, bool, Decoder& decoder, Builder&) const
{
    decoder.reportFatal(
        ErrorCode::U93, "Increment with specific presence map bit not supported for this data type.", identity_);
}

void FieldInstruction::decodeTail(DataSource&, PresenceMap&, Decoder& decoder, Builder&) const
{
    decoder.reportFatal(ErrorCode::S2, "Tail Field Operator not supported for this data type.", identity_);
}

// Qualified calls: the decoder never overrides the reports, and the compiler then knows
// that these helpers do not return.
void FieldInstruction::unsignedOverflow(Context& context, const std::string& name, bool stopByte)
{
    context.Context::reportError(
        ErrorCode::D2, stopByte ? "Unsigned Integer Field overflow.." : "Unsigned Integer Field overflow...", name);
}

void FieldInstruction::signedOverflow(Context& context, const std::string& name, bool stopByte)
{
    context.Context::reportError(
        ErrorCode::D2, stopByte ? "Signed Integer Field overflow." : "Integer Field overflow (signed).", name);
}

void FieldInstruction::unsignedEndOfData(Context& context, const std::string& name, bool first)
{
    // "first" separates data ending before any byte of the value from data ending inside it. The
    // first report throws, so the second is reached only when first is false.
    if (first) {
        context.Context::reportFatal(ErrorCode::U03, "Unexpected end of data decoding unsigned integer", name);
    }
    context.Context::reportFatal(ErrorCode::U03, "End of file without stop bit decoding unsigned integer.", name);
}

void FieldInstruction::signedEndOfData(Context& context, const std::string& name, bool first)
{
    if (first) {
        context.Context::reportFatal(ErrorCode::U03, "Unexpected end of data decoding signedinteger", name);
    }
    // A signed value cut off mid-way reports D2, while an unsigned one reports U03.
    context.Context::reportFatal(ErrorCode::D2, "Unexpected EOF in signed integer field.", name);
}

bool FieldInstruction::decodeLongAscii(DataSource& source, WorkingBuffer& buffer)
{
    // Fast path: when the stop byte lies in the current run, the whole string is copied at once
    // and its top bit cleared. For example, a run of 0x41 0x42 0xC3 gives length 3, "ABC", and
    // skips 3 bytes.
    const unsigned char* run = source.runData();
    const size_t available = source.bytesInRun();
    for (size_t i = 0; i < available; ++i) {
        if (run[i] & 0x80) {
            const size_t length = i + 1;
            buffer.clear(false, length);
            std::memcpy(buffer.buffer_, run, length);
            buffer.buffer_[i] &= 0x7F;
            buffer.endPos_ = length;
            source.skip(length);
            return true;
        }
    }
    // Slow path: nothing was consumed above, so the value is read again byte by byte across runs.
    // It returns false when data ends before a stop bit.
    buffer.clear(false, 0);
    unsigned char byte;
    while (source.getByte(byte)) {
        if (byte & 0x80) {
            buffer.push(static_cast<uchar>(byte & 0x7F));
            return true;
        }
        buffer.push(byte);
    }
    return false;
}

void FieldInstruction::decodeByteVector(
    Context& context, DataSource& source, const std::string& name, WorkingBuffer& buffer, size_t length)
{
    // The length comes from the wire: reserve only what the current run can hold and let
    // the buffer grow as bytes actually arrive.
    buffer.clear(false, std::min(length, source.bytesInRun()));
    unsigned char byte;
    for (size_t i = 0; i < length; ++i) {
        // For example, a length of 5 with only 3 bytes left fails fatally on the 4th.
        if (!source.getByte(byte)) {
            context.reportFatal(ErrorCode::U03, "End of file: Too few bytes in ByteVector.", name);
        }
        buffer.push(byte);
    }
}

} // namespace Codecs
} // namespace Fast
