/*
 * Writes a decoded message as indented text to a stream. formatMessage puts the type header and
 * the message's plain fields on one line. Each group or sequence starts its own line, and
 * formatNestedFields writes its fields one level deeper, recursing for any nesting. indent_ counts
 * the levels, and is_sequence_ records that the last thing written was a sequence, which, unlike a
 * group, ends without a line break.
 */
#include "Fast/Messages/MessageFormatter.h"

#include <cstring>
#include <string>

#include "Fast/Messages/Sequence.h"

namespace Fast {
namespace Messages {
namespace {
// String values are written up to their first NUL byte.
void writeBytes(std::ostream& out, const StringBuffer& bytes)
{
    // Byte vectors take the same path, so their bytes are written unescaped and also stop at the
    // first zero byte.
    out.write(bytes.c_str(), static_cast<std::streamsize>(std::strlen(bytes.c_str())));
}

void writeName(std::ostream& out, const FieldIdentity& identity)
{
    // Written as the full name followed by the id in brackets; for example, a field named Price
    // with id 44 gives Price[44].
    out << identity.getFullName() << '[' << identity.getId() << ']';
}
} // namespace

MessageFormatter::MessageFormatter(std::ostream& out)
    : out_(out)
    , indent_(0)
    , is_sequence_(false)
{}

// std::endl flushes on every line; each indent level adds two spaces, so an indent_ of 2 starts
// the line with four.
void MessageFormatter::newline()
{
    out_ << std::endl;
    for (size_t i = 0; i < indent_; ++i) {
        out_ << "  ";
    }
}

void MessageFormatter::formatPlainField(const FieldIdentity& identity, const FieldCPtr& field)
{
    writeName(out_, identity);
    out_ << '=';
    displayFieldValue(field);
}

void MessageFormatter::formatMessage(const Message& message)
{
    // Reset for each message so that a message ending in a sequence does not push the next
    // message's first field onto a new line.
    is_sequence_ = false;
    // A Message has type "any" until the builder sets one, so the header is left out only for an
    // empty type.
    if (!message.getApplicationType().empty()) {
        out_ << " Type: ";
        if (!message.getApplicationTypeNs().empty()) {
            out_ << message.getApplicationTypeNs() << '.';
        }
        out_ << message.getApplicationType() << ' ';
    }
    bool firstPlainField = true;
    for (const MessageField& entry : message) {
        const FieldCPtr& field = entry.getField();
        switch (field->getType()) {
        case ValueType::SEQUENCE:
            formatSequence(entry.getIdentity(), field);
            // The flag makes the next plain field start a fresh line, since formatSequence leaves
            // the cursor after its closing brace.
            is_sequence_ = true;
            break;
        case ValueType::GROUP:
            formatGroup(entry.getIdentity(), field);
            break;
        default:
            if (is_sequence_) {
                newline();
                is_sequence_ = false;
            }
            // Plain fields on the message line are separated by one space, with none before the
            // first.
            if (!firstPlainField) {
                out_ << ' ';
            }
            firstPlainField = false;
            formatPlainField(entry.getIdentity(), field);
            break;
        }
    }
    newline();
}

void MessageFormatter::formatNestedFields(const FieldSet& fields)
{
    for (const MessageField& entry : fields) {
        const FieldCPtr& field = entry.getField();
        switch (field->getType()) {
        case ValueType::SEQUENCE:
            formatSequence(entry.getIdentity(), field);
            break;
        case ValueType::GROUP:
            formatGroup(entry.getIdentity(), field);
            break;
        default:
            // Inside groups and entries every plain field, the first one included, is preceded by
            // a space.
            out_ << ' ';
            formatPlainField(entry.getIdentity(), field);
            break;
        }
    }
}

void MessageFormatter::formatGroup(const FieldIdentity& identity, const FieldCPtr& field)
{
    const GroupCPtr& group = field->toGroup();
    newline();
    out_ << ' ';
    writeName(out_, identity);
    out_ << " Group {" << group->getApplicationTypeNs() << ':' << group->getApplicationType() << "}= {";
    // The closing brace is written before indent_ drops, so it lines up with the nested fields.
    ++indent_;
    newline();
    formatNestedFields(*group);
    newline();
    out_ << '}';
    --indent_;
    newline();
}

void MessageFormatter::formatSequence(const FieldIdentity& identity, const FieldCPtr& field)
{
    const SequenceCPtr& sequence = field->toSequence();
    const FieldIdentity& length = sequence->getLengthIdentity();
    newline();
    out_ << ' ';
    writeName(out_, identity);
    out_ << "=Sequence: ";
    writeName(out_, length);
    out_ << " = " << sequence->size() << " {";
    ++indent_;
    size_t index = 0;
    for (const FieldSetCPtr& entry : *sequence) {
        newline();
        out_ << '[' << index++ << "]: ";
        formatNestedFields(*entry);
    }
    newline();
    out_ << '}';
    --indent_;
}

void MessageFormatter::displayFieldValue(const FieldCPtr& field)
{
    switch (field->getType()) {
    case ValueType::INT32:
    // EXPONENT is printed as int32, LENGTH as uint32 and MANTISSA as int64, the widths they are
    // read with.
    case ValueType::EXPONENT:
        out_ << field->toInt32();
        break;
    case ValueType::UINT32:
    case ValueType::LENGTH:
        out_ << field->toUInt32();
        break;
    case ValueType::INT64:
    case ValueType::MANTISSA:
        out_ << field->toInt64();
        break;
    case ValueType::UINT64:
        out_ << field->toUInt64();
        break;
    // Narrow integers are written like the wide ones so that no decoded value vanishes.
    case ValueType::INT8:
    case ValueType::INT16:
        out_ << field->toSignedInteger();
        break;
    case ValueType::UINT8:
    case ValueType::UINT16:
        out_ << field->toUnsignedInteger();
        break;
    case ValueType::DECIMAL: {
        std::string text;
        field->toDecimal().toString(text);
        out_ << text;
        break;
    }
    case ValueType::ASCII:
        writeBytes(out_, field->toAscii());
        break;
    case ValueType::UTF8:
        writeBytes(out_, field->toUtf8());
        break;
    case ValueType::BYTEVECTOR:
        writeBytes(out_, field->toByteVector());
        break;
    // Groups and sequences would also land here, but the two loops reach formatPlainField only for
    // other types.
    default:
        out_ << "unknown field type";
        break;
    }
}
} // namespace Messages
} // namespace Fast
