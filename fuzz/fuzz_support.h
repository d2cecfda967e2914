#pragma once
// Shared by the fuzz targets: a data source over the fuzzer's input, and a consumer that
// reads every value of every decoded message, so that a field, identity or sequence left
// dangling by the decoder is touched while the sanitizers watch.
#include "Fast/Codecs/XMLTemplateParser.h"
#include "Fast/Messages/FieldSet.h"
#include "Fast/Messages/Sequence.h"
#include "tests/support/quiet_consumer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzzsupport {

// A templates file of the source tree, as the program loads one.
inline Fast::Codecs::TemplateRegistryPtr loadTemplatesFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    Fast::Codecs::XMLTemplateParser parser;
    return parser.parse(in);
}

using BufferSource = testfast::MemorySource;

class WalkingConsumer : public testfast::QuietConsumer
{
public:
    bool consumeMessage(Fast::Messages::Message& message) override
    {
        walk(message);
        return true;
    }
    bool consumeMessage(Fast::template_id_t, Fast::Messages::Message& message) override
    {
        walk(message);
        return true;
    }

    size_t checksum = 0;

private:
    void walk(const Fast::Messages::FieldSet& set)
    {
        using Fast::ValueType;
        checksum += set.getApplicationType().size();
        for (const Fast::Messages::MessageField& mf : set) {
            checksum += mf.getIdentity().getFullName().size();
            const Fast::Messages::Field& f = *mf.getField();
            switch (f.getType()) {
            case ValueType::INT8:
            case ValueType::INT16:
            case ValueType::INT32:
            case ValueType::INT64:
                checksum += static_cast<size_t>(f.toSignedInteger());
                break;
            case ValueType::UINT8:
            case ValueType::UINT16:
            case ValueType::UINT32:
            case ValueType::UINT64:
                checksum += static_cast<size_t>(f.toUnsignedInteger());
                break;
            case ValueType::DECIMAL:
                checksum += static_cast<size_t>(f.toDecimal().getMantissa());
                break;
            case ValueType::ASCII:
            case ValueType::UTF8:
            case ValueType::BYTEVECTOR:
                for (size_t k = 0; k < f.toString().size(); ++k) {
                    checksum += f.toString().data()[k];
                }
                break;
            case ValueType::GROUP:
                walk(*f.toGroup());
                break;
            case ValueType::SEQUENCE:
                checksum += f.toSequence()->getLengthIdentity().getFullName().size();
                for (const auto& entry : *f.toSequence()) {
                    walk(*entry);
                }
                break;
            default:
                break;
            }
        }
    }
};

} // namespace fuzzsupport
