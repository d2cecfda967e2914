#pragma once
#include <cstddef>
#include <map>
#include <string>

namespace Fast {
namespace Codecs {

// Assigns one dictionary index per (dictionary, key) while a registry is finalised, so
// operators that share a previous value share an entry of the decoding context.
class DictionaryIndexer
{
public:
    size_t getIndex(const std::string& dictionaryName, const std::string& typeName, const std::string& typeNamespace,
        const std::string& key, const std::string& keyNamespace);
    size_t size() const { return nextIndex_; }

private:
    using IndexMap = std::map<std::string, size_t>;
    size_t getDictionaryIndex(IndexMap& dictionary, const std::string& key);

    IndexMap globalDictionary_;
    IndexMap templateDictionary_;
    IndexMap typeDictionary_;
    IndexMap namedDictionaries_;
    size_t nextIndex_ = 0;
};

} // namespace Codecs
} // namespace Fast
