/*
 * Implements the operators shared by ASCII, Unicode and byte-vector fields. Delta and tail rebuild
 * a value from the dictionary's previous string, while nop, default and copy are forwarded to the
 * header's templates with this base class as Self. Values go to the builder through deliver.
 * Values that copy, delta and tail decode are written back to the dictionary entry through store,
 * so the next message's operator sees them. Reading raw bytes is left to the subclasses' readValue
 * and readDeltaValue.
 */
#include "Fast/Codecs/FieldInstructionStringBase.h"
#include "Fast/Codecs/Decoder.h"
#include "Fast/Codecs/PresenceMap.h"
#include "Fast/Messages/ValueMessageBuilder.h"
#include <algorithm>
#include <string>

namespace Fast {
namespace Codecs {

namespace {
const uchar* bytesOf(const std::string& text)
{
    return reinterpret_cast<const uchar*>(text.data());
}

// The previous value a delta or tail works on.
void baseValue(const DictionaryEntry& entry, const FieldOp& op, const uchar*& data, size_t& size)
{
    static const std::string empty;
    // The previous string when the entry holds one; an entry never set falls back to the
    // operator's initial value; a null entry, or an undefined one with no operator value, gives an
    // empty base.
    if (entry.kind_ == DictionaryEntry::KIND_STRING) {
        data = entry.stringValue_.data();
        size = entry.stringValue_.size();
    } else if ((entry.kind_ & DictionaryEntry::KIND_UNDEFINED) && op.hasValue()) {
        data = bytesOf(op.getValue());
        size = op.getValue().size();
    } else {
        data = bytesOf(empty);
        size = 0;
    }
}
} // namespace

FieldInstructionStringBase::FieldInstructionStringBase(
    ValueType::Type type, const std::string& name, const std::string& fieldNamespace)
    : FieldInstruction(name, fieldNamespace)
    , type_(type)
{}

FieldInstructionStringBase::FieldInstructionStringBase(ValueType::Type type)
    : type_(type)
{}

void FieldInstructionStringBase::deliverOperatorValue(Builder& builder, DictionaryEntry* entry) const
{
    const std::string& value = fieldOp_->getValue();
    deliver(builder, bytesOf(value), value.size());
    if (entry != nullptr) {
        store(*entry, bytesOf(value), value.size());
    }
}

void FieldInstructionStringBase::deliverNoPrevious(
    bool undefined, bool operatorValueOnNull, DictionaryEntry& entry, Decoder& decoder, Builder& builder) const
{
    // An undefined entry, or a null one when the caller allows it, takes the operator's value and
    // stores it; otherwise a mandatory field is fatal and an optional one delivers nothing.
    if ((undefined || operatorValueOnNull) && fieldOp_->hasValue()) {
        deliverOperatorValue(builder, &entry);
    } else if (mandatory_) {
        decoder.reportFatal(ErrorCode::D6, "No value available for mandatory copy field.", identity_);
    }
}

void FieldInstructionStringBase::nopFully(DataSource& source, Decoder& decoder, Builder& builder) const
{
    WorkingBuffer& buffer = decoder.getWorkingBuffer();
    if (readValue(source, decoder, buffer)) {
        deliver(builder, buffer.begin(), buffer.size());
    }
}

void FieldInstructionStringBase::copyPresentFully(
    DataSource& source, DictionaryEntry& entry, Decoder& decoder, Builder& builder) const
{
    WorkingBuffer& buffer = decoder.getWorkingBuffer();
    if (readValue(source, decoder, buffer)) {
        deliver(builder, buffer.begin(), buffer.size());
        store(entry, buffer.begin(), buffer.size());
    } else {
        // A null value is remembered as a null entry, and nothing is delivered.
        entry.kind_ = DictionaryEntry::KIND_NULL;
    }
}

void FieldInstructionStringBase::storeAndDeliver(DictionaryEntry& entry, WorkingBuffer& buffer, Builder& builder) const
{
    store(entry, buffer.begin(), buffer.size());
    deliver(builder, buffer.begin(), buffer.size());
}

void FieldInstructionStringBase::decodeNop(DataSource& source, PresenceMap&, Decoder& decoder, Builder& builder) const
{
    // With this base class as Self, readAtOnce and nullAtOnce are the base versions that return
    // false, so decoding always goes through nopFully.
    decodeNopAs<FieldInstructionStringBase>(source, decoder, builder);
}

void FieldInstructionStringBase::decodeDefault(
    DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const
{
    decodeDefaultAs<FieldInstructionStringBase>(source, pmap, decoder, builder);
}

void FieldInstructionStringBase::decodeCopy(
    DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const
{
    decodeCopyAs<FieldInstructionStringBase>(source, pmap, decoder, builder);
}

void FieldInstructionStringBase::decodeDelta(DataSource& source, PresenceMap&, Decoder& decoder, Builder& builder) const
{
    int32 subtraction = 0;
    // The subtraction length comes first on the wire, as a signed integer.
    decodeSignedInteger<int32>(source, decoder, subtraction, identity_.getName(), false, false);
    // For an optional field 0 stands for null, which leaves the entry untouched, and positive
    // values are one above the real length; e.g. 3 on the wire removes 2 characters. Negative
    // values are not shifted.
    if (!mandatory_) {
        if (subtraction == 0) {
            return;
        }
        if (subtraction > 0) {
            --subtraction;
        }
    }
    WorkingBuffer& buffer = decoder.getWorkingBuffer();
    readDeltaValue(source, decoder, buffer);
    DictionaryEntry& entry = decoder.entry(fieldOp_->getDictionaryIndex());
    const uchar* base = nullptr;
    size_t baseSize = 0;
    baseValue(entry, *fieldOp_, base, baseSize);
    std::string result;
    result.reserve(baseSize + buffer.size());
    const char* delta = reinterpret_cast<const char*>(buffer.begin());
    // A non-negative subtraction removes that many characters from the end and appends the delta;
    // e.g. base "ABCDE", subtraction 2, delta "Z" gives "ABCZ".
    if (subtraction >= 0) {
        const auto back = static_cast<size_t>(subtraction);
        // Taking more than the base holds is reported with the subclass's text.
        if (baseSize < back) {
            decoder.reportError(ErrorCode::D7, deltaBackText(), identity_);
        }
        result.append(reinterpret_cast<const char*>(base), baseSize - back);
        result.append(delta, buffer.size());
    } else {
        // A negative subtraction works on the front: -1 removes none, -3 removes 2, and the delta
        // goes before the rest; e.g. base "ABCDE", -3, delta "XY" gives "XYCDE". Widening to int64
        // keeps the negation of the most negative int32 from overflowing.
        const auto front = static_cast<size_t>(-static_cast<int64>(subtraction) - 1);
        if (baseSize < front) {
            decoder.reportError(ErrorCode::D7, deltaFrontText(), identity_);
        }
        result.append(delta, buffer.size());
        result.append(reinterpret_cast<const char*>(base) + front, baseSize - front);
    }
    // The rebuilt value is both delivered and stored as the next base.
    deliver(builder, bytesOf(result), result.size());
    store(entry, bytesOf(result), result.size());
}

void FieldInstructionStringBase::decodeTail(
    DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const
{
    DictionaryEntry& entry = decoder.entry(fieldOp_->getDictionaryIndex());
    // A set bit carries a tail that replaces as many trailing characters of the base as it is
    // long, or the whole base when longer; e.g. "ABCDE" with "XY" gives "ABCXY", and "AB" with
    // "XYZ" gives "XYZ".
    if (pmap.checkNextField()) {
        WorkingBuffer& buffer = decoder.getWorkingBuffer();
        if (!readValue(source, decoder, buffer)) {
            // A null tail makes the entry null and delivers nothing.
            entry.kind_ = DictionaryEntry::KIND_NULL;
            return;
        }
        const uchar* base = nullptr;
        size_t baseSize = 0;
        baseValue(entry, *fieldOp_, base, baseSize);
        const size_t cut = std::min(buffer.size(), baseSize);
        std::string result(reinterpret_cast<const char*>(base), baseSize - cut);
        result.append(reinterpret_cast<const char*>(buffer.begin()), buffer.size());
        deliver(builder, bytesOf(result), result.size());
        store(entry, bytesOf(result), result.size());
        return;
    }
    // With the bit clear the previous value is repeated, and a null entry falls back to the
    // operator's value.
    deliverPrevious(entry, true, decoder, builder);
}

} // namespace Codecs
} // namespace Fast
