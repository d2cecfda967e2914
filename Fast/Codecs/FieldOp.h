/*
 * Declares the operator base class and its seven concrete kinds. The base holds the settings read
 * from the template: initial value, dictionary key and name, and an optional fixed presence-map
 * bit. It also holds the dictionary index assigned later. Instructions read these through the
 * getters while decoding. Each concrete class only answers usesPresenceMap, usesDictionary, opType
 * and decode.
 */
#pragma once
#include "Fast/Codecs/SchemaElement.h"
#include <cstddef>
#include <string>

namespace Fast {
namespace Messages {
class ValueMessageBuilder;
}
namespace Codecs {

class DataSource;
class PresenceMap;

// A field operator: how a field's value travels (none, constant, default, copy, delta,
// increment, tail); dispatches decoding to the field instruction's operation of its kind.
class FieldOp : public SchemaElement
{
public:
    // Values count up from 0 in the order of opName's table, so the two must change together.
    enum OpType { OP_NOP = 0, OP_CONSTANT, OP_DEFAULT, OP_COPY, OP_DELTA, OP_INCREMENT, OP_TAIL };

    FieldOp() = default;

    // Whether a field with this operator and the given presence takes a presence-map bit.
    virtual bool usesPresenceMap(bool mandatory) const = 0;
    virtual bool usesDictionary() const = 0;
    virtual void decode(const FieldInstruction& instruction, DataSource& source, PresenceMap& pmap, Decoder& decoder,
        Messages::ValueMessageBuilder& builder) const = 0;
    virtual OpType opType() const = 0;

    static const std::string& opName(OpType type);

    // Marks the value as defined even when empty, so hasValue tells an empty initial value from
    // none.
    void setValue(const std::string& value)
    {
        value_ = value;
        valueIsDefined_ = true;
    }
    void setKey(const std::string& key) { key_ = key; }
    void setKeyNamespace(const std::string& ns) { keyNamespace_ = ns; }
    void setDictionaryName(const std::string& name) { dictionaryName_ = name; }
    // An assigned bit makes copy and increment check that bit instead of the next one.
    void setPMapBit(size_t bit)
    {
        pmapBit_ = bit;
        pmapBitValid_ = true;
    }

    const std::string& getValue() const { return value_; }
    bool hasValue() const { return valueIsDefined_; }
    const std::string& getKey() const { return key_; }
    const std::string& getKeyNamespace() const { return keyNamespace_; }
    const std::string& getDictionaryName() const { return dictionaryName_; }
    // Meaningful only once hasDictionaryIndex is true.
    size_t getDictionaryIndex() const { return dictionaryIndex_; }
    bool hasDictionaryIndex() const { return dictionaryIndexValid_; }
    size_t getPMapBit() const { return pmapBit_; }
    bool hasPMapBit() const { return pmapBitValid_; }

    void indexDictionaries(DictionaryIndexer& indexer, const std::string& dictionaryName, const std::string& typeName,
        const std::string& typeNamespace, const std::string& key, const std::string& keyNamespace);

protected:
    // The index and bit are only valid when their flags are set; the strings stay empty unless the
    // template sets them.
    std::string value_;
    bool valueIsDefined_ = false;
    std::string key_;
    std::string keyNamespace_;
    std::string dictionaryName_;
    size_t dictionaryIndex_ = 0;
    bool dictionaryIndexValid_ = false;
    size_t pmapBit_ = 0;
    bool pmapBitValid_ = false;
};

// Declares one concrete operator that overrides the four pure virtual methods and adds no state of
// its own.
#define FAST_CODECS_FIELD_OP(Name)                                                                                     \
    class Name : public FieldOp                                                                                        \
    {                                                                                                                  \
    public:                                                                                                            \
        bool usesPresenceMap(bool mandatory) const override;                                                           \
        bool usesDictionary() const override;                                                                          \
        void decode(const FieldInstruction& instruction, DataSource& source, PresenceMap& pmap, Decoder& decoder,      \
            Messages::ValueMessageBuilder& builder) const override;                                                    \
        OpType opType() const override;                                                                                \
    }

FAST_CODECS_FIELD_OP(FieldOpNop);
FAST_CODECS_FIELD_OP(FieldOpConstant);
FAST_CODECS_FIELD_OP(FieldOpDefault);
FAST_CODECS_FIELD_OP(FieldOpCopy);
FAST_CODECS_FIELD_OP(FieldOpDelta);
FAST_CODECS_FIELD_OP(FieldOpIncrement);
FAST_CODECS_FIELD_OP(FieldOpTail);

#undef FAST_CODECS_FIELD_OP

} // namespace Codecs
} // namespace Fast
