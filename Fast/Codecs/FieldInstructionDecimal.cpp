/*
 * Decimal fields, decoded in one of two shapes. With separate exponent and mantissa instructions,
 * finalize resolves both to decode functions, and decodeNop runs them into the decoder's
 * single-value capture and joins the results. Otherwise the field itself reads a signed exponent
 * followed by a signed mantissa under its own operator. Copy and delta keep the last decimal in
 * the decoder's dictionary entry (kind, mantissa in signedValue_, exponent in exponent_), which
 * later messages read back. A null exponent means the whole decimal is absent and no mantissa is
 * read.
 */
#include "Fast/Codecs/FieldInstructionDecimal.h"
#include "Fast/Codecs/Decoder.h"
#include "Fast/Codecs/PresenceMap.h"
#include "Fast/Messages/SingleValueBuilder.h"
#include "Fast/Messages/ValueMessageBuilder.h"

namespace Fast {
namespace Codecs {

FieldInstructionDecimal::FieldInstructionDecimal(const std::string& name, const std::string& fieldNamespace)
    : FieldInstruction(name, fieldNamespace)
{}

FieldInstructionDecimal::FieldInstructionDecimal() = default;
FieldInstructionDecimal::~FieldInstructionDecimal() = default;

void FieldInstructionDecimal::setMantissaInstruction(const FieldInstructionPtr& field)
{
    mantissaInstruction_ = field;
}

void FieldInstructionDecimal::getMantissaInstruction(FieldInstructionCPtr& field) const
{
    field = mantissaInstruction_;
}

void FieldInstructionDecimal::setExponentInstruction(const FieldInstructionPtr& field)
{
    exponentInstruction_ = field;
    // An optional decimal makes its exponent optional too; setPresence repeats this for the case
    // where presence is set after the exponent.
    if (!mandatory_) {
        exponentInstruction_->setPresence(false);
    }
}

void FieldInstructionDecimal::getExponentInstruction(FieldInstructionCPtr& field) const
{
    field = exponentInstruction_;
}

void FieldInstructionDecimal::setPresence(bool mandatory)
{
    FieldInstruction::setPresence(mandatory);
    if (!mandatory && exponentInstruction_) {
        exponentInstruction_->setPresence(false);
    }
}

void FieldInstructionDecimal::finalize(TemplateRegistry& registry)
{
    // Neither part given: a single-field decimal, finalised as a plain field.
    if (!exponentInstruction_ && !mantissaInstruction_) {
        FieldInstruction::finalize(registry);
        return;
    }
    if (!exponentInstruction_ || !mantissaInstruction_) {
        throw TemplateDefinitionError(
            "Decimal field " + identity_.getName() + " needs both <exponent> and <mantissa>.");
    }
    // The field's pmap bit count is the sum of its parts', e.g. parts needing 1 and 0 bits give 1.
    exponentInstruction_->finalize(registry);
    mantissaInstruction_->finalize(registry);
    exponentDecode_ = exponentInstruction_->decodeFunction();
    mantissaDecode_ = mantissaInstruction_->decodeFunction();
    presenceMapBits_ = mantissaInstruction_->getPresenceMapBitCount() + exponentInstruction_->getPresenceMapBitCount();
}

void FieldInstructionDecimal::indexDictionaries(DictionaryIndexer& indexer, const std::string& dictionaryName,
    const std::string& typeName, const std::string& typeNamespace)
{
    // The parts are indexed under the same dictionary, type name and namespace as the decimal
    // itself.
    FieldInstruction::indexDictionaries(indexer, dictionaryName, typeName, typeNamespace);
    if (exponentInstruction_) {
        exponentInstruction_->indexDictionaries(indexer, dictionaryName, typeName, typeNamespace);
    }
    if (mantissaInstruction_) {
        mantissaInstruction_->indexDictionaries(indexer, dictionaryName, typeName, typeNamespace);
    }
}

void FieldInstructionDecimal::interpretValue(const std::string& value)
{
    // The mantissa and exponent are cached as the base for delta when the dictionary entry holds
    // no decimal.
    initialValue_.parse(value);
    initialValueIsSet_ = true;
    initialMantissa_ = initialValue_.getMantissa();
    initialExponent_ = initialValue_.getExponent();
}

bool FieldInstructionDecimal::alwaysReadsBytes() const
{
    // With separate parts the answer is false whatever their operators are; otherwise the base
    // rule for this field's operator applies.
    return !exponentInstruction_ && FieldInstruction::alwaysReadsBytes();
}

bool FieldInstructionDecimal::readDecimal(
    DataSource& source, Decoder& decoder, mantissa_t& mantissa, exponent_t& exponent) const
{
    const std::string& name = identity_.getName();
    // For an optional field the exponent is nullable: 0 is null and the mantissa is then not read;
    // a positive wire value is one above the exponent, e.g. 3 gives 2, while -2 stays -2.
    decodeSignedInteger<exponent_t>(source, decoder, exponent, name, false, false);
    if (!mandatory_) {
        if (exponent == 0) {
            return false;
        }
        if (exponent > 0) {
            --exponent;
        }
    }
    decodeSignedInteger<mantissa_t>(source, decoder, mantissa, name, false, false);
    return true;
}

void FieldInstructionDecimal::decodeNop(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const
{
    if (exponentInstruction_) {
        // The exponent is taken out of the capture before valueCapture is called again for the
        // mantissa.
        Messages::SingleValueBuilder<int64>& exponentBuilder = decoder.valueCapture();
        exponentDecode_(*exponentInstruction_, source, pmap, decoder, exponentBuilder);
        // The exponent part added nothing, e.g. a null optional exponent, so the whole decimal is
        // absent and the mantissa part is never run.
        if (exponentBuilder.valueKind_ == exponentBuilder.VALUE_NONE) {
            return;
        }
        // A captured value of any kind other than signed counts as 0.
        const auto exponent = static_cast<exponent_t>(
            exponentBuilder.valueKind_ == exponentBuilder.VALUE_SIGNED ? exponentBuilder.signedValue_ : 0);
        Messages::SingleValueBuilder<int64>& mantissaBuilder = decoder.valueCapture();
        mantissaDecode_(*mantissaInstruction_, source, pmap, decoder, mantissaBuilder);
        const mantissa_t mantissa = mantissaBuilder.valueKind_ == mantissaBuilder.VALUE_SIGNED
            ? mantissaBuilder.signedValue_
            : 0;
        builder.addValue(identity_, ValueType::DECIMAL, Decimal(mantissa, exponent, false));
        return;
    }
    mantissa_t mantissa = 0;
    exponent_t exponent = 0;
    if (readDecimal(source, decoder, mantissa, exponent)) {
        builder.addValue(identity_, ValueType::DECIMAL, Decimal(mantissa, exponent, true));
    }
}

void FieldInstructionDecimal::decodeConstant(DataSource&, PresenceMap& pmap, Decoder&, Builder& builder) const
{
    // A mandatory constant is always present; an optional one is present only when its pmap bit is
    // set.
    if (mandatory_ || pmap.checkNextField()) {
        builder.addValue(identity_, ValueType::DECIMAL, initialValue_);
    }
}

void FieldInstructionDecimal::decodeDefault(
    DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const
{
    // Bit set: the value is on the wire, and a null there adds nothing. Bit clear: the initial
    // value is used, and with none a mandatory field is fatal while an optional one is absent.
    if (pmap.checkNextField()) {
        mantissa_t mantissa = 0;
        exponent_t exponent = 0;
        if (readDecimal(source, decoder, mantissa, exponent)) {
            builder.addValue(identity_, ValueType::DECIMAL, Decimal(mantissa, exponent, true));
        }
    } else if (initialValueIsSet_) {
        builder.addValue(identity_, ValueType::DECIMAL, initialValue_);
    } else if (mandatory_) {
        decoder.reportFatal(ErrorCode::D5, "Mandatory default operator with no value.", identity_);
    }
}

void FieldInstructionDecimal::decodeCopy(
    DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const
{
    // The entry holds the previous value, shared through the operator's dictionary index with
    // every field that uses it.
    DictionaryEntry& entry = decoder.entry(fieldOp_->getDictionaryIndex());
    if (pmap.checkNextField()) {
        mantissa_t mantissa = 0;
        exponent_t exponent = 0;
        if (!readDecimal(source, decoder, mantissa, exponent)) {
            // A null on the wire is stored as KIND_NULL, so later messages with the bit clear also
            // give no value.
            entry.kind_ = DictionaryEntry::KIND_NULL;
            return;
        }
        builder.addValue(identity_, ValueType::DECIMAL, Decimal(mantissa, exponent, false));
        entry.kind_ = DictionaryEntry::KIND_DECIMAL;
        entry.signedValue_ = mantissa;
        entry.exponent_ = exponent;
        return;
    }
    // No previous value yet: the operator's initial value is used and seeds the entry; without one
    // the field is absent, which is fatal when mandatory.
    if (entry.kind_ & DictionaryEntry::KIND_UNDEFINED) {
        if (fieldOp_->hasValue()) {
            builder.addValue(identity_, ValueType::DECIMAL, initialValue_);
            entry.kind_ = DictionaryEntry::KIND_DECIMAL;
            entry.signedValue_ = initialValue_.getMantissa();
            entry.exponent_ = initialValue_.getExponent();
        } else if (mandatory_) {
            decoder.reportFatal(
                ErrorCode::D5, "Copy operator missing mandatory Decimal field/no initial value", identity_);
        }
        return;
    }
    if (entry.kind_ & DictionaryEntry::KIND_NULL) {
        return;
    }
    // Any other defined kind in the entry gives 0 with exponent 0.
    if (entry.kind_ == DictionaryEntry::KIND_DECIMAL) {
        builder.addValue(identity_, ValueType::DECIMAL, Decimal(entry.signedValue_, entry.exponent_, false));
    } else {
        builder.addValue(identity_, ValueType::DECIMAL, Decimal(0, 0, false));
    }
}

void FieldInstructionDecimal::decodeDelta(DataSource& source, PresenceMap&, Decoder& decoder, Builder& builder) const
{
    // Common case: both deltas short and in the current run, taken at once.
    const unsigned char* run = source.runData();
    const size_t available = source.bytesInRun();
    int64 exponentDelta = 0;
    // Both deltas are peeked before any byte is skipped, so either fallback to deltaFully rereads
    // from the exponent. E.g. bytes 0x81 0x83 give exponent delta 1 and mantissa delta 3; a first
    // byte 0xFF gives -1.
    const size_t exponentBytes = peekShortSigned(run, available, exponentDelta);
    if (exponentBytes == 0) {
        deltaFully(source, decoder, builder);
        return;
    }
    // The exponent delta is nullable: 0 means no value, and only its bytes are taken, with the
    // entry left as it was.
    if (!mandatory_) {
        if (exponentDelta == 0) {
            source.skip(exponentBytes);
            return;
        }
        if (exponentDelta > 0) {
            --exponentDelta;
        }
    }
    int64 mantissaDelta = 0;
    const size_t mantissaBytes = peekShortSigned(run + exponentBytes, available - exponentBytes, mantissaDelta);
    if (mantissaBytes == 0) {
        deltaFully(source, decoder, builder);
        return;
    }
    source.skip(exponentBytes + mantissaBytes);
    applyDelta(exponentDelta, mantissaDelta, decoder, builder);
}

void FieldInstructionDecimal::applyDelta(
    int64 exponentDelta, int64 mantissaDelta, Decoder& decoder, Builder& builder) const
{
    DictionaryEntry& entry = decoder.entry(fieldOp_->getDictionaryIndex());
    // The base is the previous decimal in the entry when it holds one, else the cached initial
    // value.
    mantissa_t baseMantissa = initialMantissa_;
    exponent_t baseExponent = initialExponent_;
    if (entry.kind_ == DictionaryEntry::KIND_DECIMAL) {
        baseMantissa = entry.signedValue_;
        baseExponent = entry.exponent_;
    }
    // Each exponent term is taken modulo 256 before the sum, and the mantissa sum is done in
    // uint64, so it wraps modulo 2^64 instead of overflowing signed arithmetic.
    const auto exponent = static_cast<exponent_t>(
        static_cast<uint8_t>(baseExponent) + static_cast<uint8_t>(exponentDelta));
    const auto mantissa = static_cast<mantissa_t>(
        static_cast<uint64>(baseMantissa) + static_cast<uint64>(mantissaDelta));
    builder.addValue(identity_, ValueType::DECIMAL, Decimal(mantissa, exponent, true));
    // The result becomes the base for the next delta.
    entry.kind_ = DictionaryEntry::KIND_DECIMAL;
    entry.signedValue_ = mantissa;
    entry.exponent_ = exponent;
}

void FieldInstructionDecimal::deltaFully(DataSource& source, Decoder& decoder, Builder& builder) const
{
    const std::string& name = identity_.getName();
    int64 exponentDelta = 0;
    // Slow path for a delta that does not end in the current run or runs longer than nine bytes:
    // each delta is read with full overflow and end-of-data checks.
    decodeSignedInteger<int64>(source, decoder, exponentDelta, name, true, false);
    if (!mandatory_) {
        if (exponentDelta == 0) {
            return;
        }
        if (exponentDelta > 0) {
            --exponentDelta;
        }
    }
    int64 mantissaDelta = 0;
    decodeSignedInteger<int64>(source, decoder, mantissaDelta, name, true, false);
    applyDelta(exponentDelta, mantissaDelta, decoder, builder);
}

FieldInstruction::DecodeFunction FieldInstructionDecimal::decodeFunction() const
{
    // The class is final, so each operator's lambda calls this class's operations directly.
    return decodeFunctionFor<FieldInstructionDecimal>(*fieldOp_);
}

} // namespace Codecs
} // namespace Fast
