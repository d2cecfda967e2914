#pragma once
#include <cstddef>
#include <ostream>

#include "Fast/Messages/Field.h"
#include "Fast/Messages/FieldIdentity.h"
#include "Fast/Messages/Message.h"

namespace Fast {
namespace Messages {
// Writes decoded messages in the library's text layout: plain fields of a message on one
// line, each group and sequence entry on a new, indented line.
class MessageFormatter
{
public:
    explicit MessageFormatter(std::ostream& out);

    // Writes the message and ends it with a line break.
    void formatMessage(const Message& message);
    void formatGroup(const FieldIdentity& identity, const FieldCPtr& field);
    void formatSequence(const FieldIdentity& identity, const FieldCPtr& field);
    void displayFieldValue(const FieldCPtr& field);
    // Line break with flush, then the current indentation.
    void newline();

private:
    void formatPlainField(const FieldIdentity& identity, const FieldCPtr& field);
    void formatNestedFields(const FieldSet& fields);

    std::ostream& out_;
    size_t indent_;
    bool is_sequence_;
};
} // namespace Messages
} // namespace Fast
