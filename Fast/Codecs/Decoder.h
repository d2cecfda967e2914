#pragma once
#include "Fast/Codecs/Context.h"
#include "Fast/Codecs/DataSource.h"
#include "Fast/Codecs/SchemaElement.h"
#include "Fast/Messages/SingleValueBuilder.h"
#include <cstddef>

namespace Fast {
namespace Messages {
class FieldIdentity;
class ValueMessageBuilder;
} // namespace Messages
namespace Codecs {

class DataSource;
class PresenceMap;

// Turns the bytes of one FAST message into calls on a value builder: presence map,
// template identifier, then the template's field instructions through their operators.
class Decoder : public Context
{
public:
    // Groups, sequence entries and template references nested deeper than this fail with a
    // coded error instead of exhausting the stack.
    static constexpr size_t MAX_NESTING_DEPTH = 32;

    explicit Decoder(TemplateRegistryCPtr registry);
    ~Decoder() override;

    void decodeMessage(DataSource& source, Messages::ValueMessageBuilder& builder);
    void decodeSegmentBody(
        DataSource& source, PresenceMap& pmap, const SegmentBodyCPtr& segment, Messages::ValueMessageBuilder& builder);
    void decodeSegmentBody(
        DataSource& source, PresenceMap& pmap, const SegmentBody& segment, Messages::ValueMessageBuilder& builder);
    void decodeGroup(DataSource& source, const SegmentBodyCPtr& segment, Messages::ValueMessageBuilder& builder);
    void decodeGroup(DataSource& source, const SegmentBody& segment, Messages::ValueMessageBuilder& builder);
    void decodeNestedTemplate(
        DataSource& source, Messages::ValueMessageBuilder& builder, const Messages::FieldIdentity& identity);

    // DataSource::beginField for a source that asks for field names.
    static void announceField(DataSource& source, const std::string& name)
    {
        if (source.wantsFieldNames()) {
            source.beginField(name);
        }
    }

    // Captures the one value of a nested decode (a decimal's exponent or mantissa, a
    // sequence's length), emptied for each use: kept here, so that no field makes one.
    Messages::SingleValueBuilder<int64>& valueCapture()
    {
        capture_.valueKind_ = capture_.VALUE_NONE;
        capture_.identity_ = nullptr;
        return capture_;
    }

private:
    // Reads the identifier when the map says it is present; finds its template and applies
    // the template's reset flag. Null when no template has the identifier.
    const Template* readTemplate(DataSource& source, PresenceMap& pmap);
    [[noreturn]] void unknownTemplate();

    size_t depth_ = 0;
    // The template of the last identifier looked up: most messages repeat it.
    template_id_t lastTemplateId_ = 0xFFFFFFFF;
    const Template* lastTemplate_ = nullptr;
    Messages::SingleValueBuilder<int64> capture_;
};

} // namespace Codecs
} // namespace Fast
