#pragma once
#include "Fast/Codecs/Context.h"
#include "Fast/Codecs/DataSource.h"
#include "Fast/Codecs/FieldOp.h"
#include "Fast/Codecs/SchemaElement.h"
#include "Fast/Common/Types.h"
#include "Fast/Common/WorkingBuffer.h"
#include "Fast/Messages/FieldIdentity.h"
#include <limits>
#include <string>
#include <type_traits>

namespace Fast {
namespace Messages {
class ValueMessageBuilder;
}
namespace Codecs {

class PresenceMap;

// One field of a template, group or sequence: its name, presence and operator, and the
// code that turns bytes into its value. The operator calls back the decode operation of
// its own kind (double dispatch); the defaults report that the operator does not apply.
class FieldInstruction : public SchemaElement
{
public:
    FieldInstruction(const std::string& name, const std::string& fieldNamespace);
    FieldInstruction();
    ~FieldInstruction() override;

    void finalize(TemplateRegistry& registry) override;
    void setFieldOp(const FieldOpPtr& fieldOp) override;
    void setApplicationType(const std::string& type, const std::string& ns) override;

    virtual void setPresence(bool mandatory);
    virtual void setIgnoreOverflow(bool ignoreOverflow);
    virtual void setDictionaryName(const std::string& name);
    virtual void setSegmentBody(const SegmentBodyPtr& segment);
    virtual bool getSegmentBody(SegmentBodyCPtr& segment) const;
    virtual size_t fieldCount(const SegmentBody& parent) const;
    virtual void indexDictionaries(DictionaryIndexer& indexer, const std::string& dictionaryName,
        const std::string& typeName, const std::string& typeNamespace);

    using Builder = Messages::ValueMessageBuilder;
    virtual void decodeNop(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const = 0;
    virtual void decodeConstant(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const;
    virtual void decodeDefault(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const;
    virtual void decodeCopy(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const;
    virtual void decodeCopy(DataSource& source, bool pmapValue, Decoder& decoder, Builder& builder) const;
    virtual void decodeDelta(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const;
    virtual void decodeIncrement(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const;
    virtual void decodeIncrement(DataSource& source, bool pmapValue, Decoder& decoder, Builder& builder) const;
    virtual void decodeTail(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const;

    virtual bool isPossiblyRecursive() const;
    virtual void interpretValue(const std::string& value) = 0;

    // The decode operation of this field's operator as one plain function, which the decoder's
    // walk of a segment calls directly: resolved once when the segment is finalised, instead
    // of a call through the operator and a virtual call per field and message.
    using DecodeFunction = void (*)(const FieldInstruction&, DataSource&, PresenceMap&, Decoder&, Builder&);
    virtual DecodeFunction decodeFunction() const;

    // Whether decoding this field always takes at least one byte from the source; lets a
    // sequence bound a wire count whose entries could otherwise cost nothing.
    virtual bool alwaysReadsBytes() const;

    // Fields a decoded message holds for this one: itself and, for a group or sequence, its
    // body's fields (a sequence's entries counted once). Valid after finalize.
    virtual size_t expandedFieldCount() const;

    const Messages::FieldIdentity& getIdentity() const { return identity_; }
    void setId(const field_id_t& id) { identity_.setId(id); }
    bool isMandatory() const { return mandatory_; }
    bool getIgnoreOverflow() const { return ignoreOverflow_; }
    size_t getPresenceMapBitCount() const { return presenceMapBits_; }
    const std::string& getApplicationType() const { return applicationType_; }
    const std::string& getApplicationNamespace() const { return applicationNamespace_; }
    const std::string& getQualifiedApplicationType() const { return qualifiedApplicationType_; }
    FieldOpCPtr getFieldOp() const;
    const FieldOp& fieldOp() const { return *fieldOp_; }

    // Stop-bit integer readers. Overflow is reported with reportError, end of data with
    // reportFatal, both in the form naming the field.
    template <typename T>
    static void decodeUnsignedInteger(
        DataSource& source, Context& context, T& value, const std::string& name, bool ignoreOverflow);
    template <typename T>
    static void decodeSignedInteger(DataSource& source, Context& context, T& value, const std::string& name,
        bool extendedRange, bool ignoreOverflow);

    // Nullable readers: false for null, else the value (raw minus one for positive values).
    // They read one bit wider than T, so the type's maximum (sent as maximum + 1) decodes.
    template <typename T>
    static bool decodeNullableUnsigned(
        DataSource& source, Context& context, T& value, const std::string& name, bool ignoreOverflow);
    template <typename T>
    static bool decodeNullableSigned(
        DataSource& source, Context& context, T& value, const std::string& name, bool ignoreOverflow);

    static bool decodeAscii(DataSource& source, WorkingBuffer& buffer)
    {
        // Common case: the whole value lies in the current run; copy it in one go.
        return takeAsciiFromRun(source, buffer) || decodeLongAscii(source, buffer);
    }

    // An ASCII value whose stop byte the current run holds, copied into buffer in one go;
    // false, with nothing read, when the run holds no stop byte or the value outgrows buffer.
    [[gnu::always_inline]] static bool takeAsciiFromRun(DataSource& source, WorkingBuffer& buffer)
    {
        const unsigned char* run = source.runData();
        const size_t available = source.bytesInRun();
        for (size_t i = 0; i < available; ++i) {
            if (run[i] & 0x80) {
                const size_t length = i + 1;
                if (buffer.capacity_ < length) {
                    return false;
                }
                buffer.reverse_ = false;
                buffer.startPos_ = 0;
                StringBuffer::copyBytes(buffer.buffer_, run, length);
                buffer.buffer_[i] &= 0x7F;
                buffer.endPos_ = length;
                source.skip(length);
                return true;
            }
        }
        return false;
    }
    static bool checkEmptyAscii(WorkingBuffer& buffer)
    {
        if (!buffer.empty() && *buffer.begin() == 0) {
            ++buffer.startPos_;
            return buffer.empty();
        }
        return false;
    }
    static bool checkNullAscii(WorkingBuffer& buffer)
    {
        if (buffer.empty()) {
            return true;
        }
        if (*buffer.begin() != 0) {
            return false;
        }
        ++buffer.startPos_;
        return buffer.empty();
    }
    static void decodeByteVector(
        Context& context, DataSource& source, const std::string& name, WorkingBuffer& buffer, size_t length);

protected:
    // decodeFunction for an instruction of class Self. When Self is final its operation is
    // called directly; otherwise, as by the operator, through the virtual table.
    template <class Self>
    static DecodeFunction decodeFunctionFor(const FieldOp& op);
    // The operation through the field's operator: for a named presence-map bit, which the
    // operator reads itself, and for an instruction not yet finalised.
    static void decodeThroughOperator(
        const FieldInstruction& instruction, DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder)
    {
        instruction.fieldOp().decode(instruction, source, pmap, decoder, builder);
    }

    // Feeds the bytes of one stop-bit integer to step, from the current run while it lasts;
    // endOfData(first byte?) reports a source that ends first.
    template <typename STEP, typename END>
    static void readStopBitBytes(DataSource& source, STEP& step, END endOfData);

    // The common case of every integer read: the whole integer lies in the current run and has
    // at most (bits of U - 1) / 7 bytes, too few for any overflow test to fail. Then the bytes
    // are taken and value holds them shifted into start; otherwise nothing is taken and the
    // caller reads with its full checks.
    template <typename U>
    static bool takeShortStopBit(DataSource& source, U start, U& value);
    // The same without taking the bytes: their count, or 0 when the integer is not short.
    template <typename U>
    static size_t peekShortStopBit(const DataSource& source, U start, U& value);
    // The same over the available bytes at run, for a signed integer.
    template <typename T>
    [[gnu::always_inline]] static size_t peekShortSigned(const unsigned char* run, size_t available, T& value)
    {
        using U = std::make_unsigned_t<T>;
        if (available == 0) {
            return 0;
        }
        U raw = 0;
        const size_t bytes = peekShortStopBitAt<U>(run, available, (run[0] & 0x40) ? U(~U(0)) : U(0), raw);
        value = static_cast<T>(raw);
        return bytes;
    }
    // takeShortStopBit for a signed integer; value is left alone when the integer is not short.
    template <typename T>
    [[gnu::always_inline]] static bool takeShortSigned(DataSource& source, T& value)
    {
        T taken = 0;
        const size_t bytes = peekShortSigned<T>(source.runData(), source.bytesInRun(), taken);
        if (bytes == 0) {
            return false;
        }
        source.skip(bytes);
        value = taken;
        return true;
    }
    template <typename U>
    static size_t peekShortStopBitAt(const unsigned char* run, size_t available, U start, U& value);

    // decodeAscii for a value that crosses runs or outgrows the buffer.
    static bool decodeLongAscii(DataSource& source, WorkingBuffer& buffer);

    template <typename T>
    static void decodeLongUnsigned(
        DataSource& source, Context& context, T& value, const std::string& name, bool ignoreOverflow);
    template <typename T>
    static void decodeLongSigned(DataSource& source, Context& context, T& value, const std::string& name,
        bool extendedRange, bool ignoreOverflow);

    [[noreturn]] static void unsignedOverflow(Context& context, const std::string& name, bool stopByte);
    [[noreturn]] static void signedOverflow(Context& context, const std::string& name, bool stopByte);
    [[noreturn]] static void unsignedEndOfData(Context& context, const std::string& name, bool first);
    [[noreturn]] static void signedEndOfData(Context& context, const std::string& name, bool first);

    Messages::FieldIdentity identity_;
    std::string applicationType_;
    std::string applicationNamespace_;
    std::string qualifiedApplicationType_;
    FieldOpPtr fieldOp_;
    size_t presenceMapBits_ = 0;
    bool mandatory_ = true;
    bool ignoreOverflow_ = false;
};

template <class Self>
FieldInstruction::DecodeFunction FieldInstruction::decodeFunctionFor(const FieldOp& op)
{
    using B = Builder;
    using I = FieldInstruction;
    switch (op.opType()) {
    case FieldOp::OP_NOP:
        return [](const I& i, DataSource& s, PresenceMap& p, Decoder& d, B& b) __attribute__((flatten))
        {
            static_cast<const Self&>(i).decodeNop(s, p, d, b);
        };
    case FieldOp::OP_CONSTANT:
        return [](const I& i, DataSource& s, PresenceMap& p, Decoder& d, B& b) __attribute__((flatten))
        {
            static_cast<const Self&>(i).decodeConstant(s, p, d, b);
        };
    case FieldOp::OP_DEFAULT:
        return [](const I& i, DataSource& s, PresenceMap& p, Decoder& d, B& b) __attribute__((flatten))
        {
            static_cast<const Self&>(i).decodeDefault(s, p, d, b);
        };
    case FieldOp::OP_COPY:
        if (!op.hasPMapBit()) {
            return [](const I& i, DataSource& s, PresenceMap& p, Decoder& d, B& b) __attribute__((flatten))
            {
                static_cast<const Self&>(i).decodeCopy(s, p, d, b);
            };
        }
        break;
    case FieldOp::OP_DELTA:
        return [](const I& i, DataSource& s, PresenceMap& p, Decoder& d, B& b) __attribute__((flatten))
        {
            static_cast<const Self&>(i).decodeDelta(s, p, d, b);
        };
    case FieldOp::OP_INCREMENT:
        if (!op.hasPMapBit()) {
            return [](const I& i, DataSource& s, PresenceMap& p, Decoder& d, B& b) __attribute__((flatten))
            {
                static_cast<const Self&>(i).decodeIncrement(s, p, d, b);
            };
        }
        break;
    case FieldOp::OP_TAIL:
        return [](const I& i, DataSource& s, PresenceMap& p, Decoder& d, B& b) __attribute__((flatten))
        {
            static_cast<const Self&>(i).decodeTail(s, p, d, b);
        };
    }
    return &decodeThroughOperator;
}

// Forced inline: left out of line, the step's state lives in memory and every integer of
// every message pays for it.
template <typename STEP, typename END>
[[gnu::always_inline]] inline void FieldInstruction::readStopBitBytes(DataSource& source, STEP& step, END endOfData)
{
    // Common case: the whole integer lies in the current run.
    const unsigned char* run = source.runData();
    const size_t available = source.bytesInRun();
    for (size_t i = 0; i < available; ++i) {
        if (step(run[i], i + 1)) {
            source.skip(i + 1);
            return;
        }
    }
    source.skip(available);
    unsigned char byte = 0;
    if (!source.getByte(byte)) {
        endOfData(available == 0);
    }
    while (!step(byte, 0)) {
        if (!source.getByte(byte)) {
            endOfData(false);
        }
    }
}

// The steps below take one byte each and answer true at the stop byte. Before a report they
// skip the bytes of the run read so far (pending), so the source stands where the error
// occurred.

template <typename U>
[[gnu::always_inline]] inline size_t FieldInstruction::peekShortStopBit(const DataSource& source, U start, U& value)
{
    return peekShortStopBitAt<U>(source.runData(), source.bytesInRun(), start, value);
}

template <typename U>
[[gnu::always_inline]] inline size_t FieldInstruction::peekShortStopBitAt(
    const unsigned char* run, size_t available, U start, U& value)
{
    constexpr size_t safeBytes = (sizeof(U) * 8 - 1) / 7;
    const size_t count = available < safeBytes ? available : safeBytes;
    U result = start;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char byte = run[i];
        result = static_cast<U>((result << 7) | (byte & 0x7F));
        if (byte & 0x80) {
            value = result;
            return i + 1;
        }
    }
    return 0;
}

template <typename U>
[[gnu::always_inline]] inline bool FieldInstruction::takeShortStopBit(DataSource& source, U start, U& value)
{
    const size_t bytes = peekShortStopBit<U>(source, start, value);
    source.skip(bytes);
    return bytes != 0;
}

template <typename T>
[[gnu::always_inline]] inline void FieldInstruction::decodeUnsignedInteger(
    DataSource& source, Context& context, T& value, const std::string& name, bool ignoreOverflow)
{
    static_assert(std::is_unsigned_v<T>);
    if (!takeShortStopBit<T>(source, 0, value)) {
        decodeLongUnsigned(source, context, value, name, ignoreOverflow);
    }
}

template <typename T>
[[gnu::noinline]] void FieldInstruction::decodeLongUnsigned(
    DataSource& source, Context& context, T& value, const std::string& name, bool ignoreOverflow)
{
    // Exact bound: a value above max >> 7 before a shift would lose its high bits.
    constexpr T limit = static_cast<T>((std::numeric_limits<T>::max() >> 7) + 1);
    T result = 0;
    auto step = [&](unsigned char byte, size_t pending) {
        if (!ignoreOverflow && result >= limit) {
            source.skip(pending);
            unsignedOverflow(context, name, (byte & 0x80) != 0);
        }
        result = static_cast<T>((result << 7) | (byte & 0x7F));
        return (byte & 0x80) != 0;
    };
    readStopBitBytes(source, step, [&](bool first) { unsignedEndOfData(context, name, first); });
    value = result;
}

template <typename T>
[[gnu::always_inline]] inline void FieldInstruction::decodeSignedInteger(
    DataSource& source, Context& context, T& value, const std::string& name, bool extendedRange, bool ignoreOverflow)
{
    static_assert(std::is_signed_v<T>);
    if (takeShortSigned<T>(source, value)) {
        return;
    }
    decodeLongSigned(source, context, value, name, extendedRange, ignoreOverflow);
}

template <typename T>
[[gnu::noinline]] void FieldInstruction::decodeLongSigned(
    DataSource& source, Context& context, T& value, const std::string& name, bool extendedRange, bool ignoreOverflow)
{
    using U = std::make_unsigned_t<T>;
    constexpr unsigned bits = sizeof(T) * 8;
    const U mask = extendedRange ? static_cast<U>(U(0x7F) << (bits - 7)) : static_cast<U>(U(0xFF) << (bits - 8));
    U result = 0;
    U expected = 0;
    bool first = true;
    auto step = [&](unsigned char byte, size_t pending) {
        if (first) {
            result = (byte & 0x40) ? static_cast<U>(~U(0)) : U(0);
            expected = result & mask;
            first = false;
        }
        if (!ignoreOverflow && (result & mask) != expected) {
            source.skip(pending);
            signedOverflow(context, name, (byte & 0x80) != 0);
        }
        result = static_cast<U>((result << 7) | (byte & 0x7F));
        return (byte & 0x80) != 0;
    };
    readStopBitBytes(source, step, [&](bool firstByte) { signedEndOfData(context, name, firstByte); });
    value = static_cast<T>(result);
}

template <typename T>
bool FieldInstruction::decodeNullableUnsigned(
    DataSource& source, Context& context, T& value, const std::string& name, bool ignoreOverflow)
{
    if (ignoreOverflow) {
        T raw = 0;
        decodeUnsignedInteger<T>(source, context, raw, name, true);
        if (raw == 0) {
            return false;
        }
        value = static_cast<T>(raw - 1);
        return true;
    }
    unsigned __int128 raw = 0;
    if constexpr (sizeof(T) < 8) {
        uint64 narrow = 0;
        decodeUnsignedInteger<uint64>(source, context, narrow, name, false);
        raw = narrow;
    } else if (uint64 narrow = 0; takeShortStopBit<uint64>(source, 0, narrow)) {
        if (narrow == 0) {
            return false;
        }
        value = static_cast<T>(narrow - 1);
        return true;
    } else {
        // 65 bits: the maximum of uint64 travels as 2^64.
        const unsigned __int128 limit = static_cast<unsigned __int128>(1) << 58;
        auto step = [&](unsigned char byte, size_t pending) {
            if (raw >= limit) {
                source.skip(pending);
                unsignedOverflow(context, name, (byte & 0x80) != 0);
            }
            raw = (raw << 7) | (byte & 0x7F);
            return (byte & 0x80) != 0;
        };
        readStopBitBytes(source, step, [&](bool first) { unsignedEndOfData(context, name, first); });
    }
    if (raw == 0) {
        return false;
    }
    if (raw - 1 > std::numeric_limits<T>::max()) {
        unsignedOverflow(context, name, true);
    }
    value = static_cast<T>(raw - 1);
    return true;
}

template <typename T>
bool FieldInstruction::decodeNullableSigned(
    DataSource& source, Context& context, T& value, const std::string& name, bool ignoreOverflow)
{
    if (ignoreOverflow) {
        T raw = 0;
        decodeSignedInteger<T>(source, context, raw, name, false, true);
        if (raw == 0) {
            return false;
        }
        value = raw > 0 ? static_cast<T>(raw - 1) : raw;
        return true;
    }
    __int128 raw = 0;
    if constexpr (sizeof(T) < 8) {
        int64 narrow = 0;
        decodeSignedInteger<int64>(source, context, narrow, name, false, false);
        raw = narrow;
    } else if (int64 narrow = 0; takeShortSigned<int64>(source, narrow)) {
        if (narrow == 0) {
            return false;
        }
        value = static_cast<T>(narrow > 0 ? narrow - 1 : narrow);
        return true;
    } else {
        // 65 bits: the maximum of int64 travels as 2^63.
        const __int128 bound = static_cast<__int128>(1) << 57;
        bool first = true;
        auto step = [&](unsigned char byte, size_t pending) {
            if (first) {
                raw = (byte & 0x40) ? -1 : 0;
                first = false;
            }
            if (raw >= bound || raw < -bound) {
                source.skip(pending);
                signedOverflow(context, name, (byte & 0x80) != 0);
            }
            raw = raw * 128 + (byte & 0x7F);
            return (byte & 0x80) != 0;
        };
        readStopBitBytes(source, step, [&](bool firstByte) { signedEndOfData(context, name, firstByte); });
    }
    if (raw == 0) {
        return false;
    }
    if (raw > 0) {
        --raw;
    }
    if (raw > std::numeric_limits<T>::max() || raw < std::numeric_limits<T>::min()) {
        signedOverflow(context, name, true);
    }
    value = static_cast<T>(raw);
    return true;
}

} // namespace Codecs
} // namespace Fast
