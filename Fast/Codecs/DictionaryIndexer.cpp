/*
 * Maps each dictionary key to an index. Every dictionary kind builds its own composite key, and
 * all of them draw from one counter, so indices run densely from 0 to size()-1.
 */
#include "Fast/Codecs/DictionaryIndexer.h"

namespace Fast {
namespace Codecs {

size_t DictionaryIndexer::getIndex(const std::string& dictionaryName, const std::string& typeName,
    const std::string& typeNamespace, const std::string& key, const std::string& keyNamespace)
{
    // The tab separates the parts, so key "ab" in namespace "c" differs from key "b" in namespace
    // "ca".
    const char tab = '\t';
    // An empty name and "global" share one map.
    if (dictionaryName.empty() || dictionaryName == "global") {
        return getDictionaryIndex(globalDictionary_, keyNamespace + tab + key);
    }
    if (dictionaryName == "template") {
        return getDictionaryIndex(templateDictionary_, keyNamespace + tab + key);
    }
    if (dictionaryName == "type") {
        // Type scope adds the type's name and namespace, so the same key under two types gets two
        // indices.
        return getDictionaryIndex(typeDictionary_, typeNamespace + tab + typeName + tab + keyNamespace + tab + key);
    }
    return getDictionaryIndex(namedDictionaries_, dictionaryName + tab + keyNamespace + tab + key);
}

size_t DictionaryIndexer::getDictionaryIndex(IndexMap& dictionary, const std::string& key)
{
    auto found = dictionary.find(key);
    if (found != dictionary.end()) {
        return found->second;
    }
    // The first use of a key takes the next number; later uses get the same index back.
    size_t index = nextIndex_++;
    dictionary.emplace(key, index);
    return index;
}

} // namespace Codecs
} // namespace Fast
