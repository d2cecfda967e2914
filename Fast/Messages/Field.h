#pragma once
#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>

#include "Fast/Common/BlockPool.h"
#include "Fast/Common/Decimal.h"
#include "Fast/Common/StringBuffer.h"
#include "Fast/Common/Types.h"
#include "Fast/Common/ValueType.h"

namespace Fast {
namespace Messages {
class Field;
class FieldSet;
class Sequence;

// Intrusively counted handle of a field value. The count is not atomic: a field, and
// any message holding it, belongs to one thread at a time.
typedef boost::intrusive_ptr<const Field> FieldCPtr;
typedef boost::shared_ptr<const FieldSet> FieldSetCPtr;
typedef boost::shared_ptr<const FieldSet> GroupCPtr;
typedef boost::shared_ptr<const Sequence> SequenceCPtr;

void intrusive_ptr_add_ref(const Field* field);
void intrusive_ptr_release(const Field* field);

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
    uint64 toUnsignedInteger() const;
    // A signed integer value of any width (int8 to int64); UnsupportedConversion otherwise.
    int64 toSignedInteger() const;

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
    // Throws FieldNotPresent when the field carries no value.
    void requirePresent() const;
    [[noreturn]] void unsupported(const char* to) const;

    ValueType::Type type_;
    bool valid_;
    uint64 unsignedInteger_ = 0;
    int64 signedInteger_ = 0;
    int8 exponent_ = 0;
    StringBuffer string_;

private:
    friend void intrusive_ptr_add_ref(const Field* field);
    friend void intrusive_ptr_release(const Field* field);
    mutable int64 refcount_ = 0;
};

inline void intrusive_ptr_add_ref(const Field* field)
{
    ++field->refcount_;
}

inline void intrusive_ptr_release(const Field* field)
{
    if (--field->refcount_ == 0) {
        field->freeField();
    }
}

// Signed 8-bit integer value.
class FieldInt8 : public Field
{
public:
    static FieldCPtr create(int8 value);
    ~FieldInt8() override;

private:
    explicit FieldInt8(int8 value);
};

// Unsigned 8-bit integer value.
class FieldUInt8 : public Field
{
public:
    static FieldCPtr create(uchar value);
    ~FieldUInt8() override;
    bool isUnsignedInteger() const override;

private:
    explicit FieldUInt8(uchar value);
};

// Signed 16-bit integer value.
class FieldInt16 : public Field
{
public:
    static FieldCPtr create(int16 value);
    ~FieldInt16() override;

private:
    explicit FieldInt16(int16 value);
};

// Unsigned 16-bit integer value.
class FieldUInt16 : public Field
{
public:
    static FieldCPtr create(uint16 value);
    ~FieldUInt16() override;
    bool isUnsignedInteger() const override;

private:
    explicit FieldUInt16(uint16 value);
};

// Signed 32-bit integer value.
class FieldInt32 : public Field
{
public:
    static FieldCPtr create(int32 value);
    ~FieldInt32() override;
    int32 toInt32() const override;

private:
    explicit FieldInt32(int32 value);
};

// Unsigned 32-bit integer value.
class FieldUInt32 : public Field
{
public:
    static FieldCPtr create(uint32 value);
    ~FieldUInt32() override;
    uint32 toUInt32() const override;
    bool isUnsignedInteger() const override;

private:
    explicit FieldUInt32(uint32 value);
};

// Signed 64-bit integer value.
class FieldInt64 : public Field
{
public:
    static FieldCPtr create(int64 value);
    ~FieldInt64() override;
    int64 toInt64() const override;

private:
    explicit FieldInt64(int64 value);
};

// Unsigned 64-bit integer value.
class FieldUInt64 : public Field
{
public:
    static FieldCPtr create(uint64 value);
    ~FieldUInt64() override;
    uint64 toUInt64() const override;
    bool isUnsignedInteger() const override;

private:
    explicit FieldUInt64(uint64 value);
};

// Decimal value: mantissa and exponent.
class FieldDecimal : public Field
{
public:
    static FieldCPtr create(const Decimal& value);
    ~FieldDecimal() override;
    Decimal toDecimal() const override;

private:
    explicit FieldDecimal(const Decimal& value);
};

// ASCII string value, or the null state of an ASCII instruction.
class FieldAscii : public Field
{
public:
    static FieldCPtr create(const std::string& value);
    static FieldCPtr create(const uchar* value, size_t length);
    static FieldCPtr createNull();
    ~FieldAscii() override;
    const StringBuffer& toAscii() const override;
    bool isString() const override;

private:
    FieldAscii(const uchar* value, size_t length);
    FieldAscii();
};

// Unicode string value (UTF-8 bytes), or the null state of a Unicode instruction.
class FieldUtf8 : public Field
{
public:
    static FieldCPtr create(const std::string& value);
    static FieldCPtr create(const uchar* value, size_t length);
    static FieldCPtr createNull();
    ~FieldUtf8() override;
    const StringBuffer& toUtf8() const override;
    bool isString() const override;

private:
    FieldUtf8(const uchar* value, size_t length);
    FieldUtf8();
};

// Byte-vector value, or the null state of a byte-vector instruction.
class FieldByteVector : public Field
{
public:
    static FieldCPtr create(const std::string& value);
    static FieldCPtr create(const uchar* value, size_t length);
    static FieldCPtr createNull();
    ~FieldByteVector() override;
    const StringBuffer& toByteVector() const override;
    bool isString() const override;

private:
    FieldByteVector(const uchar* value, size_t length);
    FieldByteVector();
};

// String bytes of a type other than ASCII, UTF8 or BYTEVECTOR; readable as any string kind.
class FieldString : public Field
{
public:
    static FieldCPtr create(const uchar* value, size_t length);
    ~FieldString() override;
    const StringBuffer& toAscii() const override;
    const StringBuffer& toUtf8() const override;
    const StringBuffer& toByteVector() const override;
    bool isString() const override;

private:
    FieldString(const uchar* value, size_t length);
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
