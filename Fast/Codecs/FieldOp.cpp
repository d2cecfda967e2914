/*
 * Implements the operator classes. Each concrete operator says whether it takes a presence-map bit
 * and a dictionary entry, and forwards decode to the matching method of the field instruction, so
 * the instruction holds the type-specific rules and the operator only picks which one runs.
 * Dictionary slots are assigned by indexDictionaries, which must run before an operator that uses
 * a dictionary decodes, since its instruction reads getDictionaryIndex.
 */
#include "Fast/Codecs/FieldOp.h"
#include "Fast/Codecs/DictionaryIndexer.h"
#include "Fast/Codecs/FieldInstruction.h"
#include "Fast/Codecs/PresenceMap.h"

namespace Fast {
namespace Codecs {

const std::string& FieldOp::opName(OpType type)
{
    // Names follow the order of OpType; the eighth entry catches any value out of range.
    static const std::string names[] = { "nop", "constant", "default", "copy", "delta", "increment", "tail",
        "UNKNOWN" };
    auto index = static_cast<unsigned>(type);
    // E.g. OP_TAIL, 6, gives "tail", while 7, any larger value or a negative one turned unsigned
    // gives "UNKNOWN".
    return names[index < 7 ? index : 7];
}

void FieldOp::indexDictionaries(DictionaryIndexer& indexer, const std::string& dictionaryName,
    const std::string& typeName, const std::string& typeNamespace, const std::string& key,
    const std::string& keyNamespace)
{
    // Operators that keep no dictionary entry get no index.
    if (!usesDictionary()) {
        return;
    }
    // The operator's own dictionary name overrides the one inherited from the enclosing element.
    const std::string& dictionary = dictionaryName_.empty() ? dictionaryName : dictionaryName_;
    // A key set on the operator replaces the caller's key and is paired with the operator's own
    // key namespace, not the caller's.
    if (key_.empty()) {
        dictionaryIndex_ = indexer.getIndex(dictionary, typeName, typeNamespace, key, keyNamespace);
    } else {
        dictionaryIndex_ = indexer.getIndex(dictionary, typeName, typeNamespace, key_, keyNamespace_);
    }
    // Marks the index as set; an operator that needs no dictionary leaves the flag false.
    dictionaryIndexValid_ = true;
}

// nop
bool FieldOpNop::usesPresenceMap(bool) const
{
    return false;
}
bool FieldOpNop::usesDictionary() const
{
    return false;
}
FieldOp::OpType FieldOpNop::opType() const
{
    return OP_NOP;
}
void FieldOpNop::decode(const FieldInstruction& instruction, DataSource& source, PresenceMap& pmap, Decoder& decoder,
    Messages::ValueMessageBuilder& builder) const
{
    instruction.decodeNop(source, pmap, decoder, builder);
}

// constant
bool FieldOpConstant::usesPresenceMap(bool mandatory) const
{
    // A constant takes a bit only when the field is optional, to say whether the value is present.
    return !mandatory;
}
bool FieldOpConstant::usesDictionary() const
{
    return false;
}
FieldOp::OpType FieldOpConstant::opType() const
{
    return OP_CONSTANT;
}
void FieldOpConstant::decode(const FieldInstruction& instruction, DataSource& source, PresenceMap& pmap,
    Decoder& decoder, Messages::ValueMessageBuilder& builder) const
{
    instruction.decodeConstant(source, pmap, decoder, builder);
}

// default
bool FieldOpDefault::usesPresenceMap(bool) const
{
    return true;
}
bool FieldOpDefault::usesDictionary() const
{
    return false;
}
FieldOp::OpType FieldOpDefault::opType() const
{
    return OP_DEFAULT;
}
void FieldOpDefault::decode(const FieldInstruction& instruction, DataSource& source, PresenceMap& pmap,
    Decoder& decoder, Messages::ValueMessageBuilder& builder) const
{
    instruction.decodeDefault(source, pmap, decoder, builder);
}

// copy
bool FieldOpCopy::usesPresenceMap(bool) const
{
    return true;
}
bool FieldOpCopy::usesDictionary() const
{
    return true;
}
FieldOp::OpType FieldOpCopy::opType() const
{
    return OP_COPY;
}
void FieldOpCopy::decode(const FieldInstruction& instruction, DataSource& source, PresenceMap& pmap, Decoder& decoder,
    Messages::ValueMessageBuilder& builder) const
{
    // Without an assigned bit the instruction reads the next bit itself; with one, that specific
    // bit is checked here and its result handed to the other decodeCopy overload.
    if (!pmapBitValid_) {
        instruction.decodeCopy(source, pmap, decoder, builder);
    } else {
        instruction.decodeCopy(source, pmap.checkSpecificField(pmapBit_), decoder, builder);
    }
}

// delta
bool FieldOpDelta::usesPresenceMap(bool) const
{
    // Delta always sends a value on the wire, so it takes no bit.
    return false;
}
bool FieldOpDelta::usesDictionary() const
{
    return true;
}
FieldOp::OpType FieldOpDelta::opType() const
{
    return OP_DELTA;
}
void FieldOpDelta::decode(const FieldInstruction& instruction, DataSource& source, PresenceMap& pmap, Decoder& decoder,
    Messages::ValueMessageBuilder& builder) const
{
    instruction.decodeDelta(source, pmap, decoder, builder);
}

// increment
bool FieldOpIncrement::usesPresenceMap(bool) const
{
    return true;
}
bool FieldOpIncrement::usesDictionary() const
{
    return true;
}
FieldOp::OpType FieldOpIncrement::opType() const
{
    return OP_INCREMENT;
}
void FieldOpIncrement::decode(const FieldInstruction& instruction, DataSource& source, PresenceMap& pmap,
    Decoder& decoder, Messages::ValueMessageBuilder& builder) const
{
    // The same bit handling as copy: a fixed bit is checked here, otherwise the instruction takes
    // the next one.
    if (!pmapBitValid_) {
        instruction.decodeIncrement(source, pmap, decoder, builder);
    } else {
        instruction.decodeIncrement(source, pmap.checkSpecificField(pmapBit_), decoder, builder);
    }
}

// tail
bool FieldOpTail::usesPresenceMap(bool) const
{
    return true;
}
bool FieldOpTail::usesDictionary() const
{
    return true;
}
FieldOp::OpType FieldOpTail::opType() const
{
    return OP_TAIL;
}
void FieldOpTail::decode(const FieldInstruction& instruction, DataSource& source, PresenceMap& pmap, Decoder& decoder,
    Messages::ValueMessageBuilder& builder) const
{
    instruction.decodeTail(source, pmap, decoder, builder);
}

} // namespace Codecs
} // namespace Fast
