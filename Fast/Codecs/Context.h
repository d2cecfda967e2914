/*
 * Holds the decoding state shared across fields and messages. DictionaryEntry stores one previous
 * value of any kind, tagged by kind_. Context owns an array of them sized from the registry and
 * reached only through checkedEntry. The typed get and set templates pick the signed, unsigned or
 * string slot at compile time from T. The report methods turn coded errors into exceptions.
 */
#pragma once
#include "Fast/Codecs/SchemaElement.h"
#include "Fast/Common/Exceptions.h"
#include "Fast/Common/StringBuffer.h"
#include "Fast/Common/Types.h"
#include "Fast/Common/WorkingBuffer.h"
#include <memory>
#include <string>
#include <type_traits>

namespace Fast {
namespace Messages {
class FieldIdentity;
}
namespace Codecs {

// One previous value of the decoding dictionary.
struct DictionaryEntry
{
    // The values are bit flags: UNDEFINED and NULL are tested by mask, while the value kinds are
    // compared for equality.
    enum Kind : uint32 {
        KIND_UNDEFINED = 0x01,
        KIND_SIGNED = 0x02,
        KIND_UNSIGNED = 0x04,
        KIND_DECIMAL = 0x08,
        KIND_STRING = 0x10,
        KIND_NULL = 0x40,
    };

    // An undefined entry's values are never read, so only the kind needs to change.
    void reset() { kind_ = KIND_UNDEFINED; }

    // A fresh entry reads as STATUS_UNDEFINED until something is stored.
    uint32 kind_ = KIND_UNDEFINED;
    uint64 unsignedValue_ = 0;
    int64 signedValue_ = 0;
    int8 exponent_ = 0;
    StringBuffer stringValue_;
};

// State carried from field to field and message to message: the registry, the current
// template id, the dictionary of previous values and a scratch buffer; turns every coded
// decoding error into a Fast::EncodingError.
class Context
{
public:
    enum DictionaryStatus { STATUS_UNDEFINED = 0, STATUS_NULL = 1, STATUS_OK = 2 };

    explicit Context(TemplateRegistryCPtr registry);
    virtual ~Context();
    // The dictionary array is owned through a unique_ptr, so copying is disabled.
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    virtual void reportWarning(const std::string& code, const std::string& message);
    virtual void reportWarning(
        const std::string& code, const std::string& message, const Messages::FieldIdentity& identity);
    virtual void reportWarning(const std::string& code, const std::string& message, const std::string& name);
    // Overrides must not return: callers rely on these reports ending the decode.
    [[noreturn]] virtual void reportError(const std::string& code, const std::string& message);
    [[noreturn]] virtual void reportError(
        const std::string& code, const std::string& message, const Messages::FieldIdentity& identity);
    [[noreturn]] virtual void reportError(const std::string& code, const std::string& message, const std::string& name);
    [[noreturn]] virtual void reportFatal(const std::string& code, const std::string& message);
    [[noreturn]] virtual void reportFatal(
        const std::string& code, const std::string& message, const Messages::FieldIdentity& identity);
    [[noreturn]] virtual void reportFatal(const std::string& code, const std::string& message, const std::string& name);

    void reset(bool resetTemplateId);

    // Undefined is checked before null, and value is written only when the stored kind matches the
    // slot chosen for T exactly. For example, an entry set from an int32 and read into an int64
    // takes the signed slot.
    template <typename T>
    DictionaryStatus getDictionaryValue(size_t index, T& value) const
    {
        const DictionaryEntry& entry = checkedEntry(index);
        if (entry.kind_ & DictionaryEntry::KIND_UNDEFINED) {
            return STATUS_UNDEFINED;
        }
        if (entry.kind_ & DictionaryEntry::KIND_NULL) {
            return STATUS_NULL;
        }
        // std::string takes the string slot, any signed T the int64 slot, and everything else,
        // bool included, the uint64 slot.
        if constexpr (std::is_same_v<T, std::string>) {
            if (entry.kind_ == DictionaryEntry::KIND_STRING) {
                value.assign(entry.stringValue_.c_str(), entry.stringValue_.size());
            }
        } else if constexpr (std::is_signed_v<T>) {
            if (entry.kind_ == DictionaryEntry::KIND_SIGNED) {
                value = static_cast<T>(entry.signedValue_);
            }
        } else {
            if (entry.kind_ == DictionaryEntry::KIND_UNSIGNED) {
                value = static_cast<T>(entry.unsignedValue_);
            }
        }
        return STATUS_OK;
    }

    template <typename T>
    void setDictionaryValue(size_t index, const T& value)
    {
        // Setting overwrites the kind, so an undefined or null entry becomes defined.
        DictionaryEntry& entry = checkedEntry(index);
        if constexpr (std::is_same_v<T, std::string>) {
            entry.kind_ = DictionaryEntry::KIND_STRING;
            entry.stringValue_.assign(reinterpret_cast<const uchar*>(value.data()), value.size());
        } else if constexpr (std::is_signed_v<T>) {
            entry.kind_ = DictionaryEntry::KIND_SIGNED;
            entry.signedValue_ = static_cast<int64>(value);
        } else {
            entry.kind_ = DictionaryEntry::KIND_UNSIGNED;
            entry.unsignedValue_ = static_cast<uint64>(value);
        }
    }

    // Only the kind changes; old values stay in place but are never read, because null is tested
    // before the value kinds.
    void setDictionaryValueNull(size_t index) { checkedEntry(index).kind_ = DictionaryEntry::KIND_NULL; }

    // Direct access for the field instructions; the index was checked against the
    // registry's dictionary size when the registry was finalised.
    DictionaryEntry& entry(size_t index) { return checkedEntry(index); }
    const DictionaryEntry& entry(size_t index) const { return checkedEntry(index); }

    bool findTemplate(const std::string& name, const std::string& ns, TemplateCPtr& result) const;
    void logMessage(const std::string&) {}

    WorkingBuffer& getWorkingBuffer() { return workingBuffer_; }
    const TemplateRegistryCPtr& getTemplateRegistry() const { return templateRegistry_; }
    template_id_t getTemplateId() const { return templateId_; }
    size_t getDictionarySize() const { return dictionarySize_; }

protected:
    // This is const yet returns a mutable entry, because the constness of the unique_ptr does not
    // reach the array it owns.
    DictionaryEntry& checkedEntry(size_t index) const
    {
        // With a size of 4, indices 0 to 3 are valid and 4 throws TemplateDefinitionError.
        if (index >= dictionarySize_) {
            throwIllegalIndex();
        }
        return dictionary_[index];
    }
    [[noreturn]] static void throwIllegalIndex();

    TemplateRegistryCPtr templateRegistry_;
    template_id_t templateId_ = 0xFFFFFFFF;
    size_t dictionarySize_;
    std::unique_ptr<DictionaryEntry[]> dictionary_;
    // A scratch buffer reused by the field decoders, such as the ASCII and byte-vector readers.
    WorkingBuffer workingBuffer_;
};

} // namespace Codecs
} // namespace Fast
