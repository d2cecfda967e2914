#pragma once
#include <boost/intrusive_ptr.hpp>

#include "Fast/Common/BlockPool.h"
#include "Fast/Common/Decimal.h"
#include "Fast/Common/StringBuffer.h"
#include "Fast/Common/Types.h"
#include "Fast/Common/ValueType.h"

namespace Fast {
namespace Messages {
class Field;
class FieldSet;
class MessageBuilder;
class Sequence;

// Intrusively counted handles of field values, field sets and sequences. The counts are not
// atomic: a field, and any message holding it, belongs to one thread at a time.
typedef boost::intrusive_ptr<const Field> FieldCPtr;
typedef boost::intrusive_ptr<const FieldSet> FieldSetCPtr;
typedef boost::intrusive_ptr<const FieldSet> GroupCPtr;
typedef boost::intrusive_ptr<const Sequence> SequenceCPtr;

void intrusive_ptr_add_ref(const Field* field);
void intrusive_ptr_release(const Field* field);
void intrusive_ptr_add_ref(const FieldSet* set);
void intrusive_ptr_release(const FieldSet* set);
void intrusive_ptr_add_ref(const Sequence* sequence);
void intrusive_ptr_release(const Sequence* sequence);

// One immutable typed value of a decoded field; made only by the subclasses' factories.
class Field
{
public:
    virtual ~Field() = 0;

    ValueType::Type getType() const { return type_; }
    virtual bool isDefined() const;

    virtual uint32 toUInt32() const;
    virtual int32 toInt32() const;
    virtual uint64 toUInt64() const;
    virtual int64 toInt64() const;
    virtual Decimal toDecimal() const;
    virtual const StringBuffer& toAscii() const;
    virtual const StringBuffer& toUtf8() const;
    virtual const StringBuffer& toByteVector() const;
    virtual bool isString() const;
    virtual bool isUnsignedInteger() const;
    virtual const GroupCPtr& toGroup() const;
    virtual const SequenceCPtr& toSequence() const;

    // The bytes of any string or byte-vector value; UnsupportedConversion otherwise.
    const StringBuffer& toString() const;
    // An unsigned integer value of any width; UnsupportedConversion otherwise.
    uint64 toUnsignedInteger() const
    {
        if (!valid_ || !isUnsignedType(type_)) {
            unsupported("Unsigned Integer");
        }
        return unsignedInteger_;
    }
    // The value of an integer field whose signedness the caller knows from its type: an
    // integer field always holds one.
    uint64 unsignedValue() const { return unsignedInteger_; }
    int64 signedValue() const { return signedInteger_; }
    // A signed integer value of any width (int8 to int64); UnsupportedConversion otherwise.
    int64 toSignedInteger() const
    {
        if (!valid_ || !isSignedType(type_)) {
            unsupported("Signed Integer");
        }
        return signedInteger_;
    }

protected:
    Field(ValueType::Type type, bool valid)
        : type_(type)
        , valid_(valid)
    {}

    // Field values come and go in bursts of one message each.
    static void* operator new(size_t size) { return BlockPool::allocate(size); }
    static void operator delete(void* block, size_t size) noexcept { BlockPool::deallocate(block, size); }
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    // Destroys the field once its last handle is gone.
    virtual void freeField() const;
    // The same, without a virtual call for the kinds that need no destructor: integers,
    // decimals and strings held inline.
    void release() const;
    // Throws FieldNotPresent when the field carries no value.
    void requirePresent() const;
    [[noreturn]] void unsupported(const char* to) const;

    // The kinds whose classes hold their value in the members below and nothing else: their
    // objects all have the size of Field and need no destructor, so the last release hands
    // them straight back to the pool (every integer and decimal of every message goes so).
    static bool isPlainType(ValueType::Type type) { return type <= ValueType::DECIMAL; }
    static bool isUnsignedType(ValueType::Type type)
    {
        return type == ValueType::UINT8 || type == ValueType::UINT16 || type == ValueType::UINT32
            || type == ValueType::UINT64;
    }
    static bool isSignedType(ValueType::Type type)
    {
        return type == ValueType::INT8 || type == ValueType::INT16 || type == ValueType::INT32
            || type == ValueType::INT64;
    }
    static bool isStringType(ValueType::Type type)
    {
        return type == ValueType::ASCII || type == ValueType::UTF8 || type == ValueType::BYTEVECTOR;
    }

    ValueType::Type type_;
    bool valid_;
    int8 exponent_ = 0;
    // One kind uses one of them: the unsigned integers the first, the signed ones and the
    // decimal mantissa the second.
    union
    {
        uint64 unsignedInteger_;
        int64 signedInteger_ = 0;
    };

private:
    friend void intrusive_ptr_add_ref(const Field* field);
    friend void intrusive_ptr_release(const Field* field);
    // Starts with the one handle that the factory hands out.
    mutable int64 refcount_ = 1;
};

inline void intrusive_ptr_add_ref(const Field* field)
{
    ++field->refcount_;
}

inline void intrusive_ptr_release(const Field* field)
{
    if (--field->refcount_ == 0) {
        field->release();
    }
}

// The integer and decimal kinds: a value in the members of Field, made inline because every
// value of every message is one.
template <class Kind>
class PlainField : public Field
{
public:
    ~PlainField() override = default;

protected:
    explicit PlainField(ValueType::Type type)
        : Field(type, true)
    {}
    // The handle of a new field: the only reference, which its count already holds.
    static FieldCPtr adopt(const Kind* field) { return FieldCPtr(field, false); }
};

// The kinds that hold bytes: strings and byte vectors.
class BytesField : public Field
{
public:
    ~BytesField() override;

protected:
    BytesField(ValueType::Type type, bool valid)
        : Field(type, valid)
    {}
    BytesField(ValueType::Type type, const uchar* value, size_t length)
        : Field(type, true)
        , string_(value, length)
    {}

    friend class Field;
    StringBuffer string_;
};

inline void Field::release() const
{
    if (isPlainType(type_)) {
        BlockPool::deallocate(const_cast<Field*>(this), sizeof(Field));
    } else if (isStringType(type_) && !static_cast<const BytesField*>(this)->string_.onHeap()) {
        BlockPool::deallocate(const_cast<Field*>(this), sizeof(BytesField));
    } else {
        freeField();
    }
}

inline const StringBuffer& Field::toString() const
{
    if (!valid_ || !isStringType(type_)) {
        unsupported("String");
    }
    return static_cast<const BytesField*>(this)->string_;
}

// Signed 8-bit integer value.
class FieldInt8 : public PlainField<FieldInt8>
{
public:
    static FieldCPtr create(int8 value) { return adopt(new FieldInt8(value)); }
    ~FieldInt8() override;

private:
    // The builders place new values in blocks they take from the pool themselves.
    friend class MessageBuilder;
    explicit FieldInt8(int8 value)
        : PlainField(ValueType::INT8)
    {
        signedInteger_ = value;
    }
};

// Unsigned 8-bit integer value.
class FieldUInt8 : public PlainField<FieldUInt8>
{
public:
    static FieldCPtr create(uchar value) { return adopt(new FieldUInt8(value)); }
    ~FieldUInt8() override;
    bool isUnsignedInteger() const override;

private:
    // The builders place new values in blocks they take from the pool themselves.
    friend class MessageBuilder;
    explicit FieldUInt8(uchar value)
        : PlainField(ValueType::UINT8)
    {
        unsignedInteger_ = value;
    }
};

// Signed 16-bit integer value.
class FieldInt16 : public PlainField<FieldInt16>
{
public:
    static FieldCPtr create(int16 value) { return adopt(new FieldInt16(value)); }
    ~FieldInt16() override;

private:
    // The builders place new values in blocks they take from the pool themselves.
    friend class MessageBuilder;
    explicit FieldInt16(int16 value)
        : PlainField(ValueType::INT16)
    {
        signedInteger_ = value;
    }
};

// Unsigned 16-bit integer value.
class FieldUInt16 : public PlainField<FieldUInt16>
{
public:
    static FieldCPtr create(uint16 value) { return adopt(new FieldUInt16(value)); }
    ~FieldUInt16() override;
    bool isUnsignedInteger() const override;

private:
    // The builders place new values in blocks they take from the pool themselves.
    friend class MessageBuilder;
    explicit FieldUInt16(uint16 value)
        : PlainField(ValueType::UINT16)
    {
        unsignedInteger_ = value;
    }
};

// Signed 32-bit integer value.
class FieldInt32 : public PlainField<FieldInt32>
{
public:
    static FieldCPtr create(int32 value) { return adopt(new FieldInt32(value)); }
    ~FieldInt32() override;
    int32 toInt32() const override;

private:
    // The builders place new values in blocks they take from the pool themselves.
    friend class MessageBuilder;
    explicit FieldInt32(int32 value)
        : PlainField(ValueType::INT32)
    {
        signedInteger_ = value;
    }
};

// Unsigned 32-bit integer value.
class FieldUInt32 : public PlainField<FieldUInt32>
{
public:
    static FieldCPtr create(uint32 value) { return adopt(new FieldUInt32(value)); }
    ~FieldUInt32() override;
    uint32 toUInt32() const override;
    bool isUnsignedInteger() const override;

private:
    // The builders place new values in blocks they take from the pool themselves.
    friend class MessageBuilder;
    explicit FieldUInt32(uint32 value)
        : PlainField(ValueType::UINT32)
    {
        unsignedInteger_ = value;
    }
};

// Signed 64-bit integer value.
class FieldInt64 : public PlainField<FieldInt64>
{
public:
    static FieldCPtr create(int64 value) { return adopt(new FieldInt64(value)); }
    ~FieldInt64() override;
    int64 toInt64() const override;

private:
    // The builders place new values in blocks they take from the pool themselves.
    friend class MessageBuilder;
    explicit FieldInt64(int64 value)
        : PlainField(ValueType::INT64)
    {
        signedInteger_ = value;
    }
};

// Unsigned 64-bit integer value.
class FieldUInt64 : public PlainField<FieldUInt64>
{
public:
    static FieldCPtr create(uint64 value) { return adopt(new FieldUInt64(value)); }
    ~FieldUInt64() override;
    uint64 toUInt64() const override;
    bool isUnsignedInteger() const override;

private:
    // The builders place new values in blocks they take from the pool themselves.
    friend class MessageBuilder;
    explicit FieldUInt64(uint64 value)
        : PlainField(ValueType::UINT64)
    {
        unsignedInteger_ = value;
    }
};

// Decimal value: mantissa and exponent.
class FieldDecimal : public PlainField<FieldDecimal>
{
public:
    static FieldCPtr create(const Decimal& value) { return adopt(new FieldDecimal(value)); }
    ~FieldDecimal() override;
    Decimal toDecimal() const override;
    // The parts of the value, without the virtual call.
    int64 mantissa() const { return signedInteger_; }
    int exponent() const { return exponent_; }

private:
    // The builders place new values in blocks they take from the pool themselves.
    friend class MessageBuilder;
    explicit FieldDecimal(const Decimal& value)
        : PlainField(ValueType::DECIMAL)
    {
        signedInteger_ = value.getMantissa();
        exponent_ = value.getExponent();
    }
};

// ASCII string value, or the null state of an ASCII instruction.
class FieldAscii : public BytesField
{
public:
    static FieldCPtr create(const std::string& value);
    static FieldCPtr create(const uchar* value, size_t length)
    {
        return FieldCPtr(new FieldAscii(value, length), false);
    }
    static FieldCPtr createNull();
    ~FieldAscii() override;
    const StringBuffer& toAscii() const override;
    bool isString() const override;

private:
    // The builders place new values in blocks they take from the pool themselves.
    friend class MessageBuilder;
    FieldAscii(const uchar* value, size_t length)
        : BytesField(ValueType::ASCII, value, length)
    {}
    FieldAscii();
};

// Unicode string value (UTF-8 bytes), or the null state of a Unicode instruction.
class FieldUtf8 : public BytesField
{
public:
    static FieldCPtr create(const std::string& value);
    static FieldCPtr create(const uchar* value, size_t length)
    {
        return FieldCPtr(new FieldUtf8(value, length), false);
    }
    static FieldCPtr createNull();
    ~FieldUtf8() override;
    const StringBuffer& toUtf8() const override;
    bool isString() const override;

private:
    // The builders place new values in blocks they take from the pool themselves.
    friend class MessageBuilder;
    FieldUtf8(const uchar* value, size_t length)
        : BytesField(ValueType::UTF8, value, length)
    {}
    FieldUtf8();
};

// Byte-vector value, or the null state of a byte-vector instruction.
class FieldByteVector : public BytesField
{
public:
    static FieldCPtr create(const std::string& value);
    static FieldCPtr create(const uchar* value, size_t length)
    {
        return FieldCPtr(new FieldByteVector(value, length), false);
    }
    static FieldCPtr createNull();
    ~FieldByteVector() override;
    const StringBuffer& toByteVector() const override;
    bool isString() const override;

private:
    // The builders place new values in blocks they take from the pool themselves.
    friend class MessageBuilder;
    FieldByteVector(const uchar* value, size_t length)
        : BytesField(ValueType::BYTEVECTOR, value, length)
    {}
    FieldByteVector();
};

// String bytes of a type other than ASCII, UTF8 or BYTEVECTOR; readable as any string kind.
class FieldString : public BytesField
{
public:
    static FieldCPtr create(const uchar* value, size_t length)
    {
        return FieldCPtr(new FieldString(value, length), false);
    }
    ~FieldString() override;
    const StringBuffer& toAscii() const override;
    const StringBuffer& toUtf8() const override;
    const StringBuffer& toByteVector() const override;
    bool isString() const override;

private:
    // The builders place new values in blocks they take from the pool themselves.
    friend class MessageBuilder;
    FieldString(const uchar* value, size_t length)
        : BytesField(ValueType::ASCII, value, length)
    {}
};

// Group value: a shared, read-only field set.
class FieldGroup : public Field
{
public:
    static FieldCPtr create(GroupCPtr group);
    ~FieldGroup() override;
    const GroupCPtr& toGroup() const override;

private:
    explicit FieldGroup(GroupCPtr group);
    GroupCPtr group_;
};

// Sequence value; toUInt32() gives its number of entries.
class FieldSequence : public Field
{
public:
    static FieldCPtr create(SequenceCPtr sequence);
    ~FieldSequence() override;
    uint32 toUInt32() const override;
    const SequenceCPtr& toSequence() const override;

private:
    explicit FieldSequence(SequenceCPtr sequence);
    SequenceCPtr sequence_;
};
} // namespace Messages
} // namespace Fast
