#include "src/message_handlers/message_formatter_json.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <variant>

#include "Fast/Messages/Sequence.h"

namespace messages {

namespace {

const char kHex[] = "0123456789abcdef";

constexpr int kNameSlotBits = 8;
constexpr size_t kNameSlots = size_t { 1 } << kNameSlotBits;

// Bytes written as they are inside a JSON text: printable ASCII but the quote and backslash.
struct PlainBytes
{
    bool plain[256] = {};
    constexpr PlainBytes()
    {
        for (int c = 0x20; c < 0x7F; ++c) {
            plain[c] = c != '"' && c != '\\';
        }
    }
};
constexpr PlainBytes kPlain;

template <typename Out>
void AppendEscapedByte(Out& out, unsigned char c)
{
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    default:
        break;
    }
    const char escape[6] = { '\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F] };
    out.append(escape, sizeof escape);
}

// Length of the valid UTF-8 sequence at p (lead byte at least 0x80), or 0 when invalid.
size_t Utf8SequenceLength(const unsigned char* p, size_t left)
{
    const unsigned char c = p[0];
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) {
            low = 0xA0; // no overlong forms
        } else if (c == 0xED) {
            high = 0x9F; // no surrogates
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) {
            low = 0x90;
        } else if (c == 0xF4) {
            high = 0x8F; // nothing above U+10FFFF
        }
    } else {
        return 0;
    }
    if (left < length || p[1] < low || p[1] > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

bool HasSpecialByte(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    // Plain bytes borrow nothing in these subtractions, so the first special byte sets its high
    // bit in one of them: a high bit of its own, a byte below 0x20, or a quote or backslash.
    const uint64_t quote = word ^ (kOnes * '"');
    const uint64_t backslash = word ^ (kOnes * '\\');
    return ((word | (word - kOnes * 0x20) | (quote - kOnes) | (backslash - kOnes)) & kHigh) != 0;
}

// Skips whole words of bytes that are kept as they are (0x20 to 0x7F but the quote and
// backslash) and answers where the first word holding any other byte starts, or size. Most
// names and values are plain ASCII, so they pass in one step per eight bytes.
size_t PlainAsciiEnd(const unsigned char* data, size_t i, size_t size)
{
    uint64_t word;
    while (size - i >= 8) {
        std::memcpy(&word, data + i, sizeof word);
        if (HasSpecialByte(word)) {
            return i;
        }
        i += 8;
    }
    if (i == size) {
        return size;
    }
    word = 0x2020202020202020ULL; // the missing bytes count as spaces
    std::memcpy(&word, data + i, size - i);
    return HasSpecialByte(word) ? i : size;
}

// Appends the "%.14g" text of mantissa x 10^exponent when it is plain positional notation of at
// most 14 significant digits, as printing the double would give it (the double is within far
// less than half a unit of the 14th digit of the exact value, so its rounding gives the exact
// digits). Answers false for the rest, which the general printer handles.
template <typename Out>
bool AppendShortDecimal(Out& out, int64_t mantissa, int exponent)
{
    if (mantissa == 0) {
        out += '0';
        return true;
    }
    if (mantissa == INT64_MIN || exponent < -63 || exponent > 63) {
        return false;
    }
    uint64_t digits = mantissa < 0 ? static_cast<uint64_t>(-mantissa) : static_cast<uint64_t>(mantissa);
    while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    char text[24];
    const int count = static_cast<int>(std::to_chars(text, text + sizeof text, digits).ptr - text);
    const int decimalExponent = count - 1 + exponent;
    if (count > 14 || decimalExponent < -4 || decimalExponent >= 14) {
        return false;
    }
    if (mantissa < 0) {
        out += '-';
    }
    if (exponent >= 0) {
        out.append(text, static_cast<size_t>(count));
        out.append(static_cast<size_t>(exponent), '0');
    } else if (count > -exponent) {
        const int whole = count + exponent;
        out.append(text, static_cast<size_t>(whole));
        out += '.';
        out.append(text + whole, static_cast<size_t>(-exponent));
    } else {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - count), '0');
        out.append(text, static_cast<size_t>(count));
    }
    return true;
}

// Writes the digits straight into the record.
template <typename Integer>
void AppendInteger(JsonRecordBuffer& out, Integer value)
{
    constexpr size_t kDigits = 24;
    char* start = out.room(kDigits);
    out.commit(std::to_chars(start, start + kDigits, value).ptr);
}

template <typename Out>
void AppendText(Out& out, const char* text, size_t size)
{
    const auto* data = reinterpret_cast<const unsigned char*>(text);
    size_t runStart = 0;
    size_t i = 0;
    while (i < size) {
        i = PlainAsciiEnd(data, i, size);
        if (i == size) {
            break;
        }
        const unsigned char c = data[i];
        if (kPlain.plain[c] || c == 0x7F) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (size_t length = Utf8SequenceLength(data + i, size - i)) {
                i += length;
                continue;
            }
        }
        out.append(text + runStart, i - runStart);
        AppendEscapedByte(out, c);
        runStart = ++i;
    }
    out.append(text + runStart, size - runStart);
}

template <typename Out>
void AppendBytes(Out& out, const unsigned char* data, size_t size)
{
    size_t runStart = 0;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if (kPlain.plain[c]) {
            continue;
        }
        out.append(reinterpret_cast<const char*>(data) + runStart, i - runStart);
        AppendEscapedByte(out, c);
        runStart = i + 1;
    }
    out.append(reinterpret_cast<const char*>(data) + runStart, size - runStart);
}

} // namespace

void AppendJsonText(std::string& out, const char* text, size_t size)
{
    AppendText(out, text, size);
}

void AppendJsonBytes(std::string& out, const unsigned char* data, size_t size)
{
    AppendBytes(out, data, size);
}

void JsonRecordBuffer::reserve(size_t capacity)
{
    if (capacity <= capacity_) {
        return;
    }
    const size_t grown = std::max(capacity, capacity_ * 2);
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (size_ != 0) {
        std::memcpy(bigger.get(), data_.get(), size_);
    }
    data_ = std::move(bigger);
    capacity_ = grown;
}

MsgFormatterJSON::MsgFormatterJSON(std::ostream& out)
    : MsgFormatter(out)
    , names_(kNameSlots)
{
    record_.reserve(4096);
}

MsgFormatterJSON::~MsgFormatterJSON()
{
    if (!is_first_msg) {
        record_ += ']';
    }
    if (!record_.empty()) {
        out_.write(record_.data(), static_cast<std::streamsize>(record_.size()));
        out_.flush();
        CheckOutput();
    }
}

void MsgFormatterJSON::appendNewline()
{
    // The flush that belongs to every line end happens when the record is written.
    record_ += '\n';
}

void MsgFormatterJSON::writeOut()
{
    out_.write(record_.data(), static_cast<std::streamsize>(record_.size()));
    out_.flush();
    record_.clear();
    CheckOutput();
}

void MsgFormatterJSON::appendName(const std::string& name)
{
    record_ += quotes;
    AppendText(record_, name.data(), name.size());
    record_ += quotes;
    record_ += ": ";
}

void MsgFormatterJSON::appendFieldName(const Fast::Messages::FieldIdentity& identity)
{
    const uint64_t serial = identity.getSerial();
    NameSlot& slot = names_[(serial * 0x9E3779B97F4A7C15ULL) >> (64 - kNameSlotBits)];
    if (slot.serial != serial) {
        const std::string& name = identity.getFullName();
        slot.serial = serial;
        slot.text.clear();
        slot.text += quotes;
        AppendText(slot.text, name.data(), name.size());
        slot.text += quotes;
        slot.text += ": ";
    }
    record_ += slot.text;
}

void MsgFormatterJSON::format(receivers::MsgExDataBuffer& buffer)
{
    if (buffer.size() == 0) {
        return;
    }
    if (is_first_msg) {
        record_ += '[';
        is_first_msg = false;
    } else {
        record_ += ',';
        appendNewline();
    }
    haveExBuffer_ = true;
    record_ += '{';
    while (buffer.size() != 0) {
        const auto& [key, value] = buffer.top();
        appendName(key);
        if (const int64_t* number = std::get_if<0>(&value)) {
            AppendInteger(record_, *number);
        } else {
            const std::string& text = std::get<1>(value);
            record_ += quotes;
            AppendText(record_, text.data(), text.size());
            record_ += quotes;
        }
        buffer.pop_front();
        if (buffer.size() != 0) {
            record_ += ", ";
        }
    }
    record_ += '}';
    // Held until the message record follows, so the pair reaches the file in one write.
}

void MsgFormatterJSON::format(const Fast::Messages::Message& message)
{
    if (is_first_msg) {
        record_ += '[';
        is_first_msg = false;
    } else if (haveExBuffer_) {
        record_ += ", ";
    } else {
        record_ += ',';
        appendNewline();
    }
    haveExBuffer_ = false;
    record_ += '{';
    formatMembers(message);
    record_ += '}';
    writeOut();
}

void MsgFormatterJSON::formatMembers(const Fast::Messages::FieldSet& fields)
{
    bool first = true;
    for (const Fast::Messages::MessageField& member : fields) {
        if (!first) {
            record_ += ", ";
        }
        first = false;
        const Fast::Messages::FieldCPtr& field = member.getField();
        switch (field->getType()) {
        case Fast::ValueType::SEQUENCE:
            formatSequence(member.getIdentity(), field);
            break;
        case Fast::ValueType::GROUP:
            formatGroup(member.getIdentity(), field);
            break;
        default:
            appendFieldName(member.getIdentity());
            displayFieldValue(field);
            break;
        }
    }
}

void MsgFormatterJSON::formatSequence(
    const Fast::Messages::FieldIdentity& identity, const Fast::Messages::FieldCPtr& field)
{
    const Fast::Messages::Sequence& sequence = *field->toSequence();
    appendFieldName(sequence.getLengthIdentity());
    AppendInteger(record_, sequence.size());
    record_ += ", ";
    appendFieldName(identity);
    record_ += '[';
    bool first = true;
    for (const Fast::Messages::FieldSetCPtr& entry : sequence) {
        if (!first) {
            record_ += ", ";
        }
        first = false;
        record_ += '{';
        formatMembers(*entry);
        record_ += '}';
    }
    record_ += ']';
}

void MsgFormatterJSON::formatGroup(
    const Fast::Messages::FieldIdentity& identity, const Fast::Messages::FieldCPtr& field)
{
    appendFieldName(identity);
    record_ += '{';
    formatMembers(*field->toGroup());
    record_ += '}';
}

void MsgFormatterJSON::displayFieldValue(const Fast::Messages::FieldCPtr& field)
{
    using Fast::ValueType;
    switch (field->getType()) {
    case ValueType::INT8:
    case ValueType::INT16:
    case ValueType::INT32:
    case ValueType::INT64:
        AppendInteger(record_, field->toSignedInteger());
        break;
    case ValueType::EXPONENT:
        AppendInteger(record_, field->toInt32());
        break;
    case ValueType::MANTISSA:
        AppendInteger(record_, field->toInt64());
        break;
    case ValueType::UINT8:
    case ValueType::UINT16:
    case ValueType::UINT32:
    case ValueType::UINT64:
        AppendInteger(record_, field->toUnsignedInteger());
        break;
    case ValueType::LENGTH:
        AppendInteger(record_, field->toUInt32());
        break;
    case ValueType::DECIMAL: {
        const Fast::Decimal value = field->toDecimal();
        if (!AppendShortDecimal(record_, value.getMantissa(), value.getExponent())) {
            value.toString(decimalText_);
            record_ += decimalText_;
        }
        break;
    }
    case ValueType::ASCII:
    case ValueType::UTF8: {
        const Fast::StringBuffer& text = field->toString();
        // text ends at its first NUL byte, as in the text layout
        const size_t size = ::strnlen(text.c_str(), text.size());
        record_ += quotes;
        AppendText(record_, text.c_str(), size);
        record_ += quotes;
        break;
    }
    case ValueType::BYTEVECTOR: {
        const Fast::StringBuffer& bytes = field->toString();
        record_ += quotes;
        AppendBytes(record_, bytes.data(), bytes.size());
        record_ += quotes;
        break;
    }
    default:
        record_ += "\"unknown field type\"";
        break;
    }
}

} // namespace messages
