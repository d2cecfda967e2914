#pragma once
#include "Fast/Codecs/Decoder.h"
#include "Fast/Codecs/FieldInstruction.h"
#include "Fast/Codecs/PresenceMap.h"
#include "Fast/Common/ValueType.h"
#include "Fast/Messages/ValueMessageBuilder.h"

namespace Fast {
namespace Codecs {

// Operator rules shared by the ASCII, Unicode and byte-vector instructions; the subclasses
// say how a value is read and how a missing previous value is judged.
class FieldInstructionStringBase : public FieldInstruction
{
public:
    FieldInstructionStringBase(ValueType::Type type, const std::string& name, const std::string& fieldNamespace);
    FieldInstructionStringBase(ValueType::Type type);

    void decodeNop(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    void decodeConstant(DataSource&, PresenceMap& pmap, Decoder&, Builder& builder) const override
    {
        if (mandatory_ || pmap.checkNextField()) {
            deliverOperatorValue(builder);
        }
    }
    void decodeDefault(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    using FieldInstruction::decodeCopy;
    void decodeCopy(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    void decodeDelta(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;
    void decodeTail(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const override;

    ValueType::Type getType() const { return type_; }

protected:
    // The operations of the common operators for an instruction of class Self: when Self is
    // final its reading is called directly (and inlined into the decoder's call), otherwise
    // through the virtual table.
    template <class Self>
    void decodeNopAs(DataSource& source, Decoder& decoder, Builder& builder) const
    {
        WorkingBuffer& buffer = decoder.getWorkingBuffer();
        if (static_cast<const Self*>(this)->readAtOnce(source, buffer)) {
            deliver(builder, buffer.begin(), buffer.size());
            return;
        }
        if (static_cast<const Self*>(this)->nullAtOnce(source)) {
            return;
        }
        nopFully(source, decoder, builder);
    }
    template <class Self>
    void decodeDefaultAs(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const
    {
        if (pmap.checkNextField()) {
            decodeNopAs<Self>(source, decoder, builder);
        } else if (fieldOp_->hasValue()) {
            deliverOperatorValue(builder);
        } else if (mandatory_) {
            decoder.reportFatal(ErrorCode::D5, "Mandatory default operator with no value.", identity_);
        }
    }
    // Copy first tries Self's readAtOnce, which takes a plain value from the current run
    // without any call; with a short value stored without a call too, the common case needs
    // no stack frame. Everything else goes on in functions of their own.
    template <class Self>
    void decodeCopyAs(DataSource& source, PresenceMap& pmap, Decoder& decoder, Builder& builder) const
    {
        DictionaryEntry& entry = decoder.entry(fieldOp_->getDictionaryIndex());
        if (pmap.checkNextField()) {
            WorkingBuffer& buffer = decoder.getWorkingBuffer();
            if (!static_cast<const Self*>(this)->readAtOnce(source, buffer)) {
                copyPresentFully(source, entry, decoder, builder);
                return;
            }
            StringBuffer& previous = entry.stringValue_;
            const size_t size = buffer.size();
            if (size > 16 || previous.onHeap()) {
                storeAndDeliver(entry, buffer, builder);
                return;
            }
            entry.kind_ = DictionaryEntry::KIND_STRING;
            previous.assignShort(buffer.begin(), size);
            deliver(builder, buffer.begin(), size);
            return;
        }
        deliverPrevious(entry, static_cast<const Self*>(this)->nullEntryUsesOperatorValue(), decoder, builder);
    }

    // The common cases of readValue for the kinds that have them: a plain value, and null.
    // False, having taken nothing, for every other case.
    bool readAtOnce(DataSource&, WorkingBuffer&) const { return false; }
    bool nullAtOnce(DataSource&) const { return false; }

    // Reads one value into the decoder's working buffer; false for null.
    virtual bool readValue(DataSource& source, Decoder& decoder, WorkingBuffer& buffer) const = 0;
    // Reads the never-null value of a delta.
    virtual void readDeltaValue(DataSource& source, Decoder& decoder, WorkingBuffer& buffer) const = 0;
    // ASCII copy treats a null entry as having no value; Unicode and bytes fall back to the
    // operator's value.
    virtual bool nullEntryUsesOperatorValue() const = 0;
    virtual const char* deltaBackText() const = 0;
    virtual const char* deltaFrontText() const = 0;

    ValueType::Type type_;

private:
    void deliver(Builder& builder, const uchar* data, size_t size) const
    {
        builder.addValue(identity_, type_, data, size);
    }
    static void store(DictionaryEntry& entry, const uchar* data, size_t size)
    {
        entry.kind_ = DictionaryEntry::KIND_STRING;
        entry.stringValue_.assign(data, size);
    }
    void deliverOperatorValue(Builder& builder, DictionaryEntry* store) const;
    // The same without storing it.
    void deliverOperatorValue(Builder& builder) const
    {
        const std::string& value = fieldOp_->getValue();
        deliver(builder, reinterpret_cast<const uchar*>(value.data()), value.size());
    }
    // The bit is clear: deliver the previous value, or the operator's when there is none.
    void deliverPrevious(DictionaryEntry& entry, bool operatorValueOnNull, Decoder& decoder, Builder& builder) const
    {
        const bool undefined = (entry.kind_ & DictionaryEntry::KIND_UNDEFINED) != 0;
        const bool null = (entry.kind_ & DictionaryEntry::KIND_NULL) != 0;
        if (undefined || null) {
            deliverNoPrevious(undefined, operatorValueOnNull, entry, decoder, builder);
            return;
        }
        const size_t size = entry.kind_ == DictionaryEntry::KIND_STRING ? entry.stringValue_.size() : 0;
        deliver(builder, entry.stringValue_.data(), size);
    }
    void deliverNoPrevious(
        bool undefined, bool operatorValueOnNull, DictionaryEntry& entry, Decoder& decoder, Builder& builder) const;
    [[gnu::noinline]] void nopFully(DataSource& source, Decoder& decoder, Builder& builder) const;
    [[gnu::noinline]] void copyPresentFully(
        DataSource& source, DictionaryEntry& entry, Decoder& decoder, Builder& builder) const;
    [[gnu::noinline]] void storeAndDeliver(DictionaryEntry& entry, WorkingBuffer& buffer, Builder& builder) const;
};

} // namespace Codecs
} // namespace Fast
