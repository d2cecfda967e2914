/*
 * Decodes one integer field per call under each field operator: none, constant, default, copy,
 * increment and delta. Values go to the builder, and for copy, increment and delta the previous
 * value lives in the decoder's dictionary entry at the operator's dictionary index. Each operation
 * first takes an inlined short path through readAtOnce, which consumes a value only when it is
 * short and already in the current run. Anything else falls to a noinline full operation built on
 * readValue, which also reports errors. Optional fields use the nullable rule: 0 means null, and
 * positive wire values are shifted down by one. interpretValue parses the template's initial
 * value, which constant and default deliver, copy and increment fall back on, and delta uses as
 * its base.
 */
#pragma once
#include "Fast/Codecs/Decoder.h"
#include "Fast/Codecs/FieldInstruction.h"
#include "Fast/Codecs/PresenceMap.h"
#include "Fast/Common/ValueType.h"
#include "Fast/Messages/ValueMessageBuilder.h"
#include <boost/lexical_cast.hpp>
#include <limits>
#include <type_traits>

namespace Fast {
namespace Codecs {

// An integer field of one width and signedness, reported to the builder as value type V;
// also the exponent and mantissa of a decimal and the length of a sequence.
template <typename T, ValueType::Type V, bool SIGNED>
class FieldInstructionInteger final : public FieldInstruction
{
public:
    FieldInstructionInteger(const std::string& name, const std::string& fieldNamespace)
        : FieldInstruction(name, fieldNamespace)
    {}
    FieldInstructionInteger() = default;

    // Each operation first tries the common case: the value short enough to take from the
    // current run at once, and nothing to report. That path makes no call but the builder's
    // (a tail call), so it needs no stack frame; everything else goes to the full operation.

    void decodeNop(DataSource& source, PresenceMap&, Decoder& decoder, Builder& builder) const override
    {
        if (!deliverAtOnce(source, builder)) {
            nopFully(source, decoder, builder);
        }
    }

    void decodeConstant(DataSource&, PresenceMap& pmap, Decoder&, Builder& builder) const override
    {
        // Constant never reads the source. A mandatory field always delivers initialValue_, and an
        // optional one delivers it only when its presence bit is set.
        if (mandatory_ || pmap.checkNextField()) {
            builder.addValue(identity_, V, initialValue_);
        }
    }

    void decodeDefault(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override
    {
        // Default takes a presence bit whether the field is mandatory or optional.
        const bool present = pmap.checkNextField();
        if (present) {
            if (deliverAtOnce(source, builder)) {
                return;
            }
        } else if (fieldOp_->hasValue()) {
            builder.addValue(identity_, V, initialValue_);
            return;
        }
        defaultFully(source, present, decoder, builder);
    }

    void decodeCopy(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override
    {
        // The presence bit is taken here, and the bool overload does the work, so presence can
        // also be passed in already known.
        FieldInstructionInteger::decodeCopy(source, pmap.checkNextField(), decoder, builder);
    }

    void decodeCopy(DataSource& source, bool present, Decoder& decoder, Builder& builder) const override
    {
        const size_t index = fieldOp_->getDictionaryIndex();
        T value = 0;
        if (present) {
            if (storeAtOnce(source, index, decoder, builder, value)) {
                return;
            }
        } else if (decoder.getDictionaryValue<T>(index, value) == Context::STATUS_OK) {
            builder.addValue(identity_, V, value);
            return;
        }
        copyFully(source, present, decoder, builder);
    }

    void decodeIncrement(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override
    {
        FieldInstructionInteger::decodeIncrement(source, pmap.checkNextField(), decoder, builder);
    }

    void decodeIncrement(DataSource& source, bool present, Decoder& decoder, Builder& builder) const override
    {
        const size_t index = fieldOp_->getDictionaryIndex();
        T result = initialValue_;
        if (present) {
            if (storeAtOnce(source, index, decoder, builder, result)) {
                return;
            }
        } else if (decoder.getDictionaryValue<T>(index, result) == Context::STATUS_OK) {
            // The addition is done unsigned so the top value wraps instead of overflowing a signed
            // type. For int8, 127 becomes -128.
            result = static_cast<T>(static_cast<Unsigned>(result) + 1u);
            decoder.setDictionaryValue<T>(index, result);
            builder.addValue(identity_, V, result);
            return;
        }
        incrementFully(source, present, decoder, builder);
    }

    void decodeDelta(DataSource& source, PresenceMap&, Decoder& decoder, Builder& builder) const override
    {
        int64 delta = 0;
        // A delta that can't be taken at once is decoded by deltaFully with the full checks. It is
        // always read 64 bits wide, whatever T is.
        if (!takeShortSigned<int64>(source, delta)) {
            deltaFully(source, decoder, builder);
            return;
        }
        // This is the nullable delta rule. A wire 0 is null, which delivers nothing and leaves the
        // dictionary as it was. Positive deltas drop by one and negative ones stay as they are: a
        // wire 3 means 2 and a wire -2 means -2.
        if (!mandatory_) {
            if (delta == 0) {
                return;
            }
            if (delta > 0) {
                --delta;
            }
        }
        const size_t index = fieldOp_->getDictionaryIndex();
        T base = initialValue_;
        // The status is ignored. The base stays initialValue_ unless this call writes a previous
        // value into it.
        decoder.getDictionaryValue<T>(index, base);
        // The delta is cut to T's width and added modulo 2^bits. For uint8, base 250 plus delta 10
        // gives 4. For int8, base 5 plus delta -3 gives 5 + 253 = 258, which wraps to 2.
        const T result = static_cast<T>(static_cast<Unsigned>(base) + static_cast<Unsigned>(delta));
        decoder.setDictionaryValue<T>(index, result);
        builder.addValue(identity_, V, result);
    }

    void interpretValue(const std::string& value) override
    {
        // An empty string clears the initial value, so hasInitialValue reports false again.
        if (value.empty()) {
            initialValue_ = 0;
            initialValueIsSet_ = false;
            return;
        }
        if constexpr (SIGNED) {
            // The text is parsed as int64 and then range-checked for narrower types. For int8,
            // "200" throws D1. For 64-bit types the parse alone decides.
            const auto number = boost::lexical_cast<int64>(value);
            if constexpr (sizeof(T) < 8) {
                if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max()) {
                    throw TemplateDefinitionError(std::string(ErrorCode::D1) + " Initial value overflow");
                }
            }
            initialValue_ = static_cast<T>(number);
        } else {
            const auto number = boost::lexical_cast<uint64>(value);
            if constexpr (sizeof(T) < 8) {
                if (number > std::numeric_limits<T>::max()) {
                    throw TemplateDefinitionError(std::string(ErrorCode::D1) + " Initial value overflow");
                }
            }
            initialValue_ = static_cast<T>(number);
        }
        initialValueIsSet_ = true;
    }

    DecodeFunction decodeFunction() const override { return decodeFunctionFor<FieldInstructionInteger>(*fieldOp_); }

    T getInitialValue() const { return initialValue_; }
    bool hasInitialValue() const { return initialValueIsSet_; }

private:
    using Unsigned = std::make_unsigned_t<T>;

    // READ_LATER consumes nothing. READ_NULL and READ_VALUE both mean the bytes were consumed.
    enum ReadResult { READ_LATER, READ_NULL, READ_VALUE };

    // A value taken at once and delivered, a null dropped; false when it must be read in full.
    [[gnu::always_inline]] bool deliverAtOnce(DataSource& source, Builder& builder) const
    {
        T value = 0;
        switch (readAtOnce(source, value)) {
        case READ_VALUE:
            builder.addValue(identity_, V, value);
            return true;
        case READ_NULL:
            return true;
        case READ_LATER:
            break;
        }
        return false;
    }

    // A present value of copy or increment taken at once: kept in the dictionary entry and
    // delivered, a null kept; false when it must be read in full.
    [[gnu::always_inline]] bool storeAtOnce(
        DataSource& source, size_t index, Decoder& decoder, Builder& builder, T& value) const
    {
        switch (readAtOnce(source, value)) {
        case READ_VALUE:
            decoder.setDictionaryValue<T>(index, value);
            builder.addValue(identity_, V, value);
            return true;
        case READ_NULL:
            decoder.setDictionaryValueNull(index);
            return true;
        case READ_LATER:
            break;
        }
        return false;
    }

    // The common case of readValue, with nothing taken from the source unless the value is
    // short enough that no check can fail: READ_LATER for every other case.
    [[gnu::always_inline]] ReadResult readAtOnce(DataSource& source, T& value) const
    {
        // Fields with ignoreOverflow_ set always take the full path, where readValue passes that
        // flag on to the decoders. So does an empty run.
        if (ignoreOverflow_ || source.bytesInRun() == 0) {
            return READ_LATER;
        }
        // In a signed stop-bit integer the 0x40 bit of the first byte carries the sign. A negative
        // value is read starting from all ones and any other from zero. An unsigned T never counts
        // as negative.
        const bool negative = SIGNED && (*source.runData() & 0x40) != 0;
        if (mandatory_) {
            Unsigned raw = 0;
            const size_t bytes = peekShortStopBit<Unsigned>(
                source, negative ? Unsigned(~Unsigned(0)) : Unsigned(0), raw);
            // A count of 0 means the value couldn't be taken at once. Nothing has been consumed,
            // so the full path reads it from the start.
            if (bytes == 0) {
                return READ_LATER;
            }
            // The skip comes only after every check has passed, so a READ_LATER leaves the source
            // untouched.
            source.skip(bytes);
            value = static_cast<T>(raw);
            return READ_VALUE;
        }
        // Nullable values are read 64 bits wide, so their adjusted value must fit T.
        uint64 raw = 0;
        const size_t bytes = peekShortStopBit<uint64>(source, negative ? ~uint64(0) : 0, raw);
        if (bytes == 0) {
            return READ_LATER;
        }
        if constexpr (SIGNED) {
            // Worked for an optional int8: raw 128 adjusts to 127 and fits, raw 129 adjusts to 128
            // and goes to READ_LATER, and raw 0 passes the check and becomes READ_NULL.
            int64 adjusted = static_cast<int64>(raw);
            if (adjusted > 0) {
                --adjusted;
            }
            if (adjusted < std::numeric_limits<T>::min() || adjusted > std::numeric_limits<T>::max()) {
                return READ_LATER;
            }
            source.skip(bytes);
            if (raw == 0) {
                return READ_NULL;
            }
            value = static_cast<T>(adjusted);
        } else {
            // Raw 0 is null and is tested before raw - 1 so it can't wrap. For uint8, raw 256
            // gives 255 and fits, while 257 goes to READ_LATER.
            if (raw != 0 && raw - 1 > std::numeric_limits<T>::max()) {
                return READ_LATER;
            }
            source.skip(bytes);
            if (raw == 0) {
                return READ_NULL;
            }
            value = static_cast<T>(raw - 1);
        }
        return READ_VALUE;
    }

    // The full operations, for everything the common case leaves.
    [[gnu::noinline]] void nopFully(DataSource& source, Decoder& decoder, Builder& builder) const
    {
        T value = 0;
        // A null from an optional field delivers nothing.
        if (readValue(source, decoder, value)) {
            builder.addValue(identity_, V, value);
        }
    }

    [[gnu::noinline]] void defaultFully(DataSource& source, bool present, Decoder& decoder, Builder& builder) const
    {
        if (present) {
            T value = 0;
            if (readValue(source, decoder, value)) {
                builder.addValue(identity_, V, value);
            }
        } else if (fieldOp_->hasValue()) {
            builder.addValue(identity_, V, initialValue_);
        } else if (mandatory_) {
            decoder.reportError(ErrorCode::D5, "Mandatory default operator with no value.", identity_);
        }
    }

    [[gnu::noinline]] void copyFully(DataSource& source, bool present, Decoder& decoder, Builder& builder) const
    {
        const size_t index = fieldOp_->getDictionaryIndex();
        // A present value is delivered and stored, and a null is stored as null. The next absent
        // occurrence then drops the field if it is optional, or reports D5 if it is mandatory.
        if (present) {
            T value = 0;
            if (readValue(source, decoder, value)) {
                builder.addValue(identity_, V, value);
                decoder.setDictionaryValue<T>(index, value);
            } else {
                decoder.setDictionaryValueNull(index);
            }
            return;
        }
        T value = 0;
        // The three dictionary states are handled separately: a value is repeated, a null is
        // dropped, and an undefined entry falls back on the operator's value.
        switch (decoder.getDictionaryValue<T>(index, value)) {
        case Context::STATUS_OK:
            builder.addValue(identity_, V, value);
            return;
        case Context::STATUS_NULL:
            if (mandatory_) {
                decoder.reportError(
                    ErrorCode::D5, "Copy operator mandatory integer field, but previous value was NULL", identity_);
            }
            return;
        case Context::STATUS_UNDEFINED:
            // Storing the initial value makes the entry defined, so the next absent occurrence
            // repeats it on the short path.
            if (fieldOp_->hasValue()) {
                builder.addValue(identity_, V, initialValue_);
                decoder.setDictionaryValue<T>(index, initialValue_);
            } else if (mandatory_) {
                decoder.reportError(
                    ErrorCode::D5, "Copy operator missing mandatory integer field/no initial value", identity_);
            }
            return;
        }
    }

    [[gnu::noinline]] void incrementFully(DataSource& source, bool present, Decoder& decoder, Builder& builder) const
    {
        const size_t index = fieldOp_->getDictionaryIndex();
        // For example, with initial value 5 and two absent occurrences in a row, the first
        // delivers 5 and the second delivers 6. A present value replaces the count outright.
        T result = initialValue_;
        if (present) {
            if (!readValue(source, decoder, result)) {
                decoder.setDictionaryValueNull(index);
                return;
            }
        } else {
            switch (decoder.getDictionaryValue<T>(index, result)) {
            case Context::STATUS_OK:
                result = static_cast<T>(static_cast<Unsigned>(result) + 1u);
                break;
            case Context::STATUS_NULL:
                if (mandatory_) {
                    decoder.reportError(
                        ErrorCode::D5, "Null value for mandatory integer with increment operator", identity_);
                }
                return;
            case Context::STATUS_UNDEFINED:
                if (!fieldOp_->hasValue()) {
                    if (mandatory_) {
                        decoder.reportError(ErrorCode::D5,
                            "Missing initial value for mandatory integer with increment operator", identity_);
                    }
                    return;
                }
                // An undefined entry starts from the initial value itself, not from the initial
                // value plus one.
                result = initialValue_;
                break;
            }
        }
        builder.addValue(identity_, V, result);
        decoder.setDictionaryValue<T>(index, result);
    }

    [[gnu::noinline]] void deltaFully(DataSource& source, Decoder& decoder, Builder& builder) const
    {
        int64 delta = 0;
        decodeSignedInteger<int64>(source, decoder, delta, identity_.getName(), true, false);
        if (!mandatory_) {
            if (delta == 0) {
                return;
            }
            if (delta > 0) {
                --delta;
            }
        }
        const size_t index = fieldOp_->getDictionaryIndex();
        T base = initialValue_;
        decoder.getDictionaryValue<T>(index, base);
        // This wraps the same way as in decodeDelta, and the dictionary is updated the same way.
        const T result = static_cast<T>(static_cast<Unsigned>(base) + static_cast<Unsigned>(delta));
        builder.addValue(identity_, V, result);
        decoder.setDictionaryValue<T>(index, result);
    }

    // Reads one value with the nullable rule of an optional field; false for null.
    bool readValue(DataSource& source, Decoder& decoder, T& value) const
    {
        // Mandatory reads always return true, and only the nullable readers can report null.
        if constexpr (SIGNED) {
            if (mandatory_) {
                decodeSignedInteger<T>(source, decoder, value, identity_.getName(), false, ignoreOverflow_);
                return true;
            }
            return decodeNullableSigned<T>(source, decoder, value, identity_.getName(), ignoreOverflow_);
        } else {
            if (mandatory_) {
                decodeUnsignedInteger<T>(source, decoder, value, identity_.getName(), ignoreOverflow_);
                return true;
            }
            return decodeNullableUnsigned<T>(source, decoder, value, identity_.getName(), ignoreOverflow_);
        }
    }

    // Stays 0 when no initial value is set, so increment and delta then start from 0.
    T initialValue_ = 0;
    bool initialValueIsSet_ = false;
};

using FieldInstructionInt8 = FieldInstructionInteger<int8, ValueType::INT8, true>;
using FieldInstructionUInt8 = FieldInstructionInteger<uchar, ValueType::UINT8, false>;
using FieldInstructionInt16 = FieldInstructionInteger<int16, ValueType::INT16, true>;
using FieldInstructionUInt16 = FieldInstructionInteger<uint16, ValueType::UINT16, false>;
using FieldInstructionInt32 = FieldInstructionInteger<int32, ValueType::INT32, true>;
using FieldInstructionUInt32 = FieldInstructionInteger<uint32, ValueType::UINT32, false>;
using FieldInstructionInt64 = FieldInstructionInteger<int64, ValueType::INT64, true>;
using FieldInstructionUInt64 = FieldInstructionInteger<uint64, ValueType::UINT64, false>;
using FieldInstructionExponent = FieldInstructionInteger<int32, ValueType::EXPONENT, true>;
using FieldInstructionMantissa = FieldInstructionInteger<int64, ValueType::MANTISSA, true>;
using FieldInstructionLength = FieldInstructionInteger<uint32, ValueType::LENGTH, false>;

// These extern templates match the explicit instantiations in FieldInstructionInteger.cpp. Files
// that include this header use those copies and don't instantiate the templates themselves.
extern template class FieldInstructionInteger<int8, ValueType::INT8, true>;
extern template class FieldInstructionInteger<uchar, ValueType::UINT8, false>;
extern template class FieldInstructionInteger<int16, ValueType::INT16, true>;
extern template class FieldInstructionInteger<uint16, ValueType::UINT16, false>;
extern template class FieldInstructionInteger<int32, ValueType::INT32, true>;
extern template class FieldInstructionInteger<uint32, ValueType::UINT32, false>;
extern template class FieldInstructionInteger<int64, ValueType::INT64, true>;
extern template class FieldInstructionInteger<uint64, ValueType::UINT64, false>;
extern template class FieldInstructionInteger<int32, ValueType::EXPONENT, true>;
extern template class FieldInstructionInteger<int64, ValueType::MANTISSA, true>;
extern template class FieldInstructionInteger<uint32, ValueType::LENGTH, false>;

} // namespace Codecs
} // namespace Fast
