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

// Kept quoted texts hold room for at least this many bytes (after a field name's separator),
// so that the short ones, nearly all, are copied as one block of this size.
constexpr size_t kQuotedCopy = 32;
// A field name is kept with the ", " that separates it from the member before; the first
// member of a set skips it.
constexpr size_t kSeparator = 2;
// Side-channel keys kept quoted.
constexpr size_t kKeptKeys = 16;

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

// The same for two words at once.
bool HasSpecialByte(uint64_t first, uint64_t second)
{
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    const uint64_t special0 = first | (first - kOnes * 0x20) | ((first ^ (kOnes * '"')) - kOnes)
        | ((first ^ (kOnes * '\\')) - kOnes);
    const uint64_t special1 = second | (second - kOnes * 0x20) | ((second ^ (kOnes * '"')) - kOnes)
        | ((second ^ (kOnes * '\\')) - kOnes);
    return ((special0 | special1) & kHigh) != 0;
}

// For a text of up to 16 bytes read as two words: the bits of each word that hold its bytes,
// and spaces for the bytes past its end, by its size.
struct ShortTextMask
{
    uint64_t keep[2];
    uint64_t fill[2];
};
struct ShortTextMasks
{
    ShortTextMask of[17] = {};
    constexpr ShortTextMasks()
    {
        for (size_t size = 0; size <= 16; ++size) {
            for (size_t word = 0; word < 2; ++word) {
                uint64_t keep = 0;
                for (size_t byte = 0; byte < 8; ++byte) {
                    if (word * 8 + byte < size) {
                        keep |= uint64_t { 0xFF } << (8 * byte);
                    }
                }
                of[size].keep[word] = keep;
                of[size].fill[word] = 0x2020202020202020ULL & ~keep;
            }
        }
    }
};
constexpr ShortTextMasks kShortTextMasks;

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

// Pairs of decimal digits, "00" to "99".
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

char* WritePair(char* out, uint32_t value)
{
    std::memcpy(out, kDigitPairs + value * 2, 2);
    return out + 2;
}

// One or two digits, value below 100.
char* WriteLead(char* out, uint32_t value)
{
    if (value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    return WritePair(out, value);
}

// The digits of value, below 100^Pairs, as Pairs pairs: value is read as a fraction of
// 100^Pairs in 64-bit fixed point, rounded up, and each multiplication by 100 brings the next
// pair into the high word. The rounding error is below 100^Pairs units, far less than the
// 2^64 / 100^Pairs units that a pair's digits stay the same over, so every pair comes out exact.
template <int Pairs>
struct DigitPairs
{
    static_assert(Pairs >= 1 && Pairs <= 4, "up to eight digits");
    static constexpr uint64_t kPower = Pairs == 1 ? 100 : Pairs == 2 ? 10000 : Pairs == 3 ? 1000000 : 100000000;
    static constexpr uint64_t kScale = UINT64_MAX / kPower + 1;

    uint64_t fraction;
    explicit DigitPairs(uint32_t value)
        : fraction(value * kScale)
    {}
    uint32_t next()
    {
        const unsigned __int128 product = static_cast<unsigned __int128>(fraction) * 100;
        fraction = static_cast<uint64_t>(product);
        return static_cast<uint32_t>(product >> 64);
    }
};

// Exactly 2 * Pairs digits of value, below 100^Pairs.
template <int Pairs>
char* WritePairs(char* out, uint32_t value)
{
    DigitPairs<Pairs> digits(value);
#pragma GCC unroll 4
    for (int i = 0; i < Pairs; ++i) {
        out = WritePair(out, digits.next());
    }
    return out;
}

// The digits of value, from 100^(Pairs-1) up to below 100^Pairs: a lead of one or two digits
// and Pairs - 1 pairs.
template <int Pairs>
char* WriteLeadAndPairs(char* out, uint32_t value)
{
    DigitPairs<Pairs> digits(value);
    out = WriteLead(out, digits.next());
#pragma GCC unroll 4
    for (int i = 1; i < Pairs; ++i) {
        out = WritePair(out, digits.next());
    }
    return out;
}

// Writes the decimal digits of value at out and answers their end, with the number of pairs
// known from the value's range.
char* WriteUnsigned(char* out, uint32_t value)
{
    if (value < 100) {
        return WriteLead(out, value);
    }
    if (value < 10000) {
        return WriteLeadAndPairs<2>(out, value);
    }
    if (value < 1000000) {
        return WriteLeadAndPairs<3>(out, value);
    }
    if (value < 100000000) {
        return WriteLeadAndPairs<4>(out, value);
    }
    const uint32_t lead = value / 100000000;
    return WritePairs<4>(WriteLead(out, lead), value - lead * 100000000);
}

// The same for any unsigned value (at most 20 digits).
char* WriteUnsigned(char* out, uint64_t value)
{
    if (value <= UINT32_MAX) {
        return WriteUnsigned(out, static_cast<uint32_t>(value));
    }
    const uint64_t lead = value / 100000000;
    return WritePairs<4>(WriteUnsigned(out, lead), static_cast<uint32_t>(value - lead * 100000000));
}

char* WriteSigned(char* out, int64_t value)
{
    if (value < 0) {
        *out++ = '-';
        return WriteUnsigned(out, 0 - static_cast<uint64_t>(value));
    }
    return WriteUnsigned(out, static_cast<uint64_t>(value));
}

// Room a value written by the short writers below may take.
constexpr size_t kShortValueRoom = 40;

// Writes the "%.14g" text of mantissa x 10^exponent when it is plain positional notation of at
// most 14 significant digits, as printing the double would give it (the double is within far
// less than half a unit of the 14th digit of the exact value, so its rounding gives the exact
// digits), and answers its end; null for the rest, which the general printer handles. Takes
// at most kShortValueRoom bytes.
char* WriteShortDecimal(char* out, int64_t mantissa, int exponent)
{
    if (mantissa == 0) {
        *out = '0';
        return out + 1;
    }
    if (mantissa == INT64_MIN || exponent < -63 || exponent > 63) {
        return nullptr;
    }
    uint64_t digits = mantissa < 0 ? static_cast<uint64_t>(-mantissa) : static_cast<uint64_t>(mantissa);
    while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    // room for the 16-byte moves below from any of the first 14 digits
    char text[32];
    const int count = static_cast<int>(WriteUnsigned(text, digits) - text);
    const int decimalExponent = count - 1 + exponent;
    if (count > 14 || decimalExponent < -4 || decimalExponent >= 14) {
        return nullptr;
    }
    // Every piece below is at most 14 bytes: each is moved as one block of 16.
    static constexpr char kZeros[16] = { '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
        '0' };
    if (mantissa < 0) {
        *out++ = '-';
    }
    if (exponent >= 0) {
        std::memcpy(out, text, 16);
        out += count;
        std::memcpy(out, kZeros, 16);
        out += exponent;
    } else if (count > -exponent) {
        const int whole = count + exponent;
        std::memcpy(out, text, 16);
        out += whole;
        *out++ = '.';
        std::memcpy(out, text + whole, 16);
        out += -exponent;
    } else {
        out[0] = '0';
        out[1] = '.';
        out += 2;
        std::memcpy(out, kZeros, 16);
        out += -exponent - count;
        std::memcpy(out, text, 16);
        out += count;
    }
    return out;
}

[[gnu::noinline]] char* WriteShortDecimal(char* out, const Fast::Messages::FieldDecimal& field)
{
    return WriteShortDecimal(out, field.mantissa(), field.exponent());
}

// Writes the digits straight into the record.
void AppendUnsigned(JsonRecordBuffer& out, uint64_t value)
{
    out.commit(WriteUnsigned(out.room(20), value));
}
void AppendSigned(JsonRecordBuffer& out, int64_t value)
{
    out.commit(WriteSigned(out.room(21), value));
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

// A text quoted and escaped, followed by ": ", after the prefix (of at most two bytes), with
// room for kQuotedCopy bytes after the prefix.
std::string MakeQuoted(const std::string& text, const char* prefix)
{
    std::string quoted;
    quoted.reserve(kQuotedCopy + 2);
    quoted += prefix;
    quoted += '"';
    AppendText(quoted, text.data(), text.size());
    quoted += "\": ";
    return quoted;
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

MsgFormatterJSON::MsgFormatterJSON(std::ostream& out, bool blockOutput)
    : MsgFormatter(out)
    , blockOutput_(blockOutput)
{
    record_.reserve(blockOutput ? kBlockSize + 4096 : 4096);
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
    if (blockOutput_ && record_.size() < kBlockSize) {
        return;
    }
    out_.write(record_.data(), static_cast<std::streamsize>(record_.size()));
    out_.flush();
    record_.clear();
    CheckOutput();
}

void MsgFormatterJSON::appendQuoted(const std::string& quoted, size_t skip)
{
    const size_t size = quoted.size() - skip;
    if (size <= kQuotedCopy) {
        char* target = record_.room(kQuotedCopy);
        std::memcpy(target, quoted.data() + skip, kQuotedCopy);
        record_.commit(target + size);
    } else {
        record_.append(quoted.data() + skip, size);
    }
}

void MsgFormatterJSON::appendKey(const std::string& key)
{
    for (const auto& [kept, quoted] : keys_) {
        if (receivers::MsgExDataBuffer::SameText(kept, key)) {
            appendQuoted(quoted, 0);
            return;
        }
    }
    if (keys_.size() == kKeptKeys) {
        keys_.erase(keys_.begin());
    }
    keys_.emplace_back(key, MakeQuoted(key, ""));
    appendQuoted(keys_.back().second, 0);
}

const std::string& MsgFormatterJSON::quotedName(const Fast::Messages::FieldIdentity& identity)
{
    return names_.Get(
        identity, [](const Fast::Messages::FieldIdentity& named) { return MakeQuoted(named.getFullName(), ", "); });
}

void MsgFormatterJSON::appendFieldName(const Fast::Messages::FieldIdentity& identity)
{
    appendQuoted(quotedName(identity), kSeparator);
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
        appendKey(key);
        if (const int64_t* number = std::get_if<0>(&value)) {
            AppendSigned(record_, *number);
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
    formatMembers(message, false);
    writeOut();
}

[[gnu::always_inline]] inline char* MsgFormatterJSON::writeShortValue(char* out, const Fast::Messages::Field& field)
{
    using Fast::ValueType;
    // The common kinds first: 32-bit unsigned values, then texts.
    const ValueType::Type type = field.getType();
    if (type == ValueType::UINT32) {
        // Values of one or two digits, common too, without the call.
        const auto value = static_cast<uint32_t>(field.unsignedValue());
        return value < 100 ? WriteLead(out, value) : WriteUnsigned(out, value);
    }
    if (type == ValueType::ASCII || type == ValueType::UTF8) {
        // A short value held inline (its buffer has room for 16 bytes) of plain ASCII, copied as
        // two words between its quotes. The bytes past its end count as spaces.
        const Fast::StringBuffer& text = field.toString();
        const size_t size = text.size();
        if (size > 16 || text.onHeap()) {
            return nullptr;
        }
        uint64_t words[2];
        std::memcpy(words, text.data(), sizeof words);
        const ShortTextMask& mask = kShortTextMasks.of[size];
        if (HasSpecialByte((words[0] & mask.keep[0]) | mask.fill[0], (words[1] & mask.keep[1]) | mask.fill[1])) {
            return nullptr;
        }
        out[0] = quotes;
        std::memcpy(out + 1, words, sizeof words);
        out[1 + size] = quotes;
        return out + size + 2;
    }
    switch (type) {
    case ValueType::INT8:
    case ValueType::INT16:
    case ValueType::INT32:
    case ValueType::INT64:
        return WriteSigned(out, field.signedValue());
    case ValueType::UINT8:
    case ValueType::UINT16:
    case ValueType::UINT64: {
        const uint64_t value = field.unsignedValue();
        return value < 100 ? WriteLead(out, static_cast<uint32_t>(value)) : WriteUnsigned(out, value);
    }
    case ValueType::DECIMAL:
        // only decimal fields have this type
        return WriteShortDecimal(out, static_cast<const Fast::Messages::FieldDecimal&>(field));
    default:
        return nullptr;
    }
}

void MsgFormatterJSON::formatMembers(const Fast::Messages::FieldSet& fields, bool separated)
{
    // Room for the braces and every member written in one piece is taken once for the set,
    // and taken again for the members left after any written otherwise.
    constexpr size_t kMemberRoom = kQuotedCopy + kShortValueRoom;
    bool first = true;
    const Fast::Messages::MessageField* const end = fields.end();
    char* out = record_.room(fields.size() * kMemberRoom + 4);
    if (separated) {
        std::memcpy(out, ", {", 3);
        out += 3;
    } else {
        *out++ = '{';
    }
    for (const Fast::Messages::MessageField* member = fields.begin(); member != end; ++member) {
        const Fast::Messages::FieldCPtr& field = member->getField();
        const Fast::ValueType::Type type = field->getType();
        if (type == Fast::ValueType::SEQUENCE || type == Fast::ValueType::GROUP) {
            record_.commit(out);
            if (!first) {
                record_ += ", ";
            }
            first = false;
            if (type == Fast::ValueType::SEQUENCE) {
                formatSequence(member->getIdentity(), field);
            } else {
                formatGroup(member->getIdentity(), field);
            }
            out = record_.room(static_cast<size_t>(end - member) * kMemberRoom + 1);
            continue;
        }
        // Most members are written in one piece: separator and kept name, and a short value.
        const std::string& name = quotedName(member->getIdentity());
        const size_t skip = first ? kSeparator : 0;
        first = false;
        const size_t size = name.size() - skip;
        if (size <= kQuotedCopy) {
            std::memcpy(out, name.data() + skip, kQuotedCopy);
            out += size;
            if (char* written = writeShortValue(out, *field)) {
                out = written;
                continue;
            }
            record_.commit(out);
        } else {
            record_.commit(out);
            record_.append(name.data() + skip, size);
        }
        displayFieldValue(field);
        out = record_.room(static_cast<size_t>(end - member) * kMemberRoom + 1);
    }
    *out++ = '}';
    record_.commit(out);
}

void MsgFormatterJSON::formatSequence(
    const Fast::Messages::FieldIdentity& identity, const Fast::Messages::FieldCPtr& field)
{
    const Fast::Messages::Sequence& sequence = *field->toSequence();
    appendFieldName(sequence.getLengthIdentity());
    AppendUnsigned(record_, sequence.size());
    record_ += ", ";
    appendFieldName(identity);
    record_ += '[';
    bool first = true;
    for (const Fast::Messages::FieldSetCPtr& entry : sequence) {
        formatMembers(*entry, !first);
        first = false;
    }
    record_ += ']';
}

void MsgFormatterJSON::formatGroup(
    const Fast::Messages::FieldIdentity& identity, const Fast::Messages::FieldCPtr& field)
{
    appendFieldName(identity);
    formatMembers(*field->toGroup(), false);
}

void MsgFormatterJSON::displayFieldValue(const Fast::Messages::FieldCPtr& field)
{
    using Fast::ValueType;
    if (char* start = record_.room(kShortValueRoom); char* end = writeShortValue(start, *field)) {
        record_.commit(end);
        return;
    }
    switch (field->getType()) {
    case ValueType::EXPONENT:
        AppendSigned(record_, field->toInt32());
        break;
    case ValueType::MANTISSA:
        AppendSigned(record_, field->toInt64());
        break;
    case ValueType::LENGTH:
        AppendUnsigned(record_, field->toUInt32());
        break;
    case ValueType::DECIMAL:
        field->toDecimal().toString(decimalText_);
        record_ += decimalText_;
        break;
    case ValueType::ASCII:
    case ValueType::UTF8: {
        // text ends at its first NUL byte, as in the text layout
        const Fast::StringBuffer& text = field->toString();
        record_ += quotes;
        AppendText(record_, text.c_str(), ::strnlen(text.c_str(), text.size()));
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
