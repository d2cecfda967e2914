#pragma once
// The "json" layout: one array, each message on its own line as a side-channel object and
// the message object. Every record is built in memory and written with one write and flush.
#include <cstdint>
#include <string>
#include <vector>

#include "Fast/Messages/Field.h"
#include "Fast/Messages/FieldIdentity.h"
#include "Fast/Messages/FieldSet.h"
#include "src/message_handlers/message_formatter.h"

namespace messages {

class MsgFormatterJSON : public MsgFormatter {
public:
    explicit MsgFormatterJSON(std::ostream& out);
    // Closes the array when anything was written.
    ~MsgFormatterJSON() override;

    void format(receivers::MsgExDataBuffer& buffer) override;
    void format(const Fast::Messages::Message& message) override;
    using MsgFormatter::format;

    void displayFieldValue(const Fast::Messages::FieldCPtr& field);
    void formatSequence(const Fast::Messages::FieldIdentity& identity, const Fast::Messages::FieldCPtr& field);
    void formatGroup(const Fast::Messages::FieldIdentity& identity, const Fast::Messages::FieldCPtr& field);

private:
    void formatMembers(const Fast::Messages::FieldSet& fields);
    void appendName(const std::string& name);
    // appendName for names that live as long as the templates: their quoted text is kept.
    void appendFieldName(const Fast::Messages::FieldIdentity& identity);
    void appendNewline();
    void writeOut();

    bool is_first_msg = true;
    bool haveExBuffer_ = false;
    const char quotes = '"';
    std::string record_;      // the bytes not yet handed to the stream
    std::string decimalText_; // reused for every decimal value

    // The quoted, escaped text of a field name and ": ", found by the address of the name.
    // The name itself is kept too, so a reused address never brings back another name's text.
    struct NameSlot {
        const std::string* address = nullptr;
        std::string name;
        std::string text;
    };
    std::vector<NameSlot> names_;
};

// JSON string escaping, shared with the recovery layouts. Text: valid UTF-8 is kept, quotes,
// backslashes, control characters and bytes that are not UTF-8 are escaped. Bytes: printable
// ASCII is kept (quote and backslash escaped), every other byte becomes \u00XX.
void AppendJsonText(std::string& out, const char* data, size_t size);
void AppendJsonBytes(std::string& out, const unsigned char* data, size_t size);

} // namespace messages
