/*
 * Offers four helpers to the fuzz targets: loading a templates file, muting std::cerr, walking
 * decoded messages, and checking JSON text. SilentErrors swaps std::cerr's buffer for one that
 * discards every write, and puts the old buffer back when it goes out of scope. WalkingConsumer
 * recurses through groups and sequence entries and folds every value it reads into one running
 * checksum. JsonChecker is a recursive-descent parser: every rule moves one shared cursor, and the
 * first failure it meets is recorded as the result.
 */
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
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace fuzzsupport {

// A templates file of the source tree, as the program loads one.
inline Fast::Codecs::TemplateRegistryPtr loadTemplatesFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    Fast::Codecs::XMLTemplateParser parser;
    return parser.parse(in);
}

using BufferSource = testfast::MemorySource;

// Error lines go to standard error; thousands of runs would bury any real finding in them.
class SilentErrors
{
public:
    SilentErrors()
        : old_(std::cerr.rdbuf(&none_))
    {}
    // Restores the saved buffer before none_ is destroyed, so std::cerr is never left pointing at
    // a dead buffer.
    ~SilentErrors() { std::cerr.rdbuf(old_); }
    // A copy would restore the same saved buffer a second time, possibly after another
    // SilentErrors had swapped in its own.
    SilentErrors(const SilentErrors&) = delete;
    SilentErrors& operator=(const SilentErrors&) = delete;

private:
    class None : public std::streambuf
    {
    protected:
        // Reports success for every byte, even for eof, so std::cerr never goes bad and later
        // writes keep being discarded.
        int overflow(int c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    };
    // Must stay declared before old_: members are built in declaration order, and old_'s
    // initialiser hands &none_ to std::cerr.
    None none_;
    std::streambuf* old_;
};

class WalkingConsumer : public testfast::QuietConsumer
{
public:
    bool consumeMessage(Fast::Messages::Message& message) override
    {
        walk(message);
        return true;
    }
    // The template id is ignored; both overloads walk the message the same way.
    bool consumeMessage(Fast::template_id_t, Fast::Messages::Message& message) override
    {
        walk(message);
        return true;
    }

    // Runs across all messages and is never reset. Unsigned arithmetic wraps, so a field of -1
    // adds SIZE_MAX, which is the same as subtracting 1.
    size_t checksum = 0;

private:
    void walk(const Fast::Messages::FieldSet& set)
    {
        using Fast::ValueType;
        // The application type and every identity name are counted by length, so those strings are
        // read too.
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
                // Where char is signed, a byte above 0x7F adds as a negative value; the sum just
                // wraps.
                for (size_t k = 0; k < f.toString().size(); ++k) {
                    checksum += f.toString().data()[k];
                }
                break;
            case ValueType::GROUP:
                walk(*f.toGroup());
                break;
            case ValueType::SEQUENCE:
                // The length field's identity is read as well as the entries.
                checksum += f.toSequence()->getLengthIdentity().getFullName().size();
                for (const auto& entry : *f.toSequence()) {
                    walk(*entry);
                }
                break;
            // Any other value type adds nothing.
            default:
                break;
            }
        }
    }
};

// A strict JSON checker (one value with optional blanks around it; UTF-8 text; no NaN, no
// Infinity, no unpaired surrogate escapes), so that a fuzz target can judge each output it
// makes in process: starting a real parser per input would be far too slow.
class JsonChecker
{
public:
    // Empty when text is one valid JSON value, otherwise what is wrong and where.
    static std::string Check(std::string_view text)
    {
        JsonChecker checker(text);
        checker.blanks();
        // The trailing-text test runs only after a value parsed. Example: for "1 2", the value
        // ends at byte 1, blanks move past the space, and at_ is 2 rather than 3, giving "text
        // after the value at byte 2".
        if (checker.value(0)) {
            checker.blanks();
            if (checker.at_ != checker.text_.size()) {
                checker.fail("text after the value");
            }
        }
        // Every path that returns false goes through fail, so this is empty exactly when the text
        // is valid. Empty input fails with "value missing".
        return checker.error_;
    }

private:
    // Bounds the recursion, so input such as thousands of '[' cannot overflow the stack.
    static constexpr int kMaxDepth = 512;

    explicit JsonChecker(std::string_view text)
        : text_(text)
    {}

    // Only the first failure is kept, with the cursor where it was found; later calls just return
    // false.
    bool fail(const char* what)
    {
        if (error_.empty()) {
            error_ = std::string(what) + " at byte " + std::to_string(at_);
        }
        return false;
    }
    bool more() const { return at_ < text_.size(); }
    // Requires more(): every caller tests it first.
    unsigned char peek() const { return static_cast<unsigned char>(text_[at_]); }
    bool take(char c)
    {
        if (more() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void blanks()
    {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++at_;
        }
    }
    bool word(std::string_view w)
    {
        // substr clips at the end of the text, so a cut-off literal such as "tru" compares unequal
        // and fails.
        if (text_.substr(at_, w.size()) != w) {
            return fail("bad literal");
        }
        at_ += w.size();
        return true;
    }

    bool value(int depth)
    {
        if (depth > kMaxDepth) {
            return fail("nesting too deep");
        }
        if (!more()) {
            return fail("value missing");
        }
        switch (peek()) {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            // Any other first byte, including '+', is left for number to reject as "bad value".
            return number();
        }
    }

    // Entered with the cursor on '{'. Duplicate member names are not detected. A trailing comma,
    // as in {"a":1,}, reaches '}' where a quote is needed and fails with "member name missing".
    bool object(int depth)
    {
        ++at_;
        blanks();
        if (take('}')) {
            return true;
        }
        while (true) {
            if (!more() || peek() != '"') {
                return fail("member name missing");
            }
            if (!string()) {
                return false;
            }
            blanks();
            if (!take(':')) {
                return fail("':' missing");
            }
            blanks();
            if (!value(depth + 1)) {
                return false;
            }
            blanks();
            if (take('}')) {
                return true;
            }
            if (!take(',')) {
                return fail("',' or '}' missing");
            }
            blanks();
        }
    }

    // Entered on '['. For [1,], the value after the comma starts at ']', so number reports "bad
    // value".
    bool array(int depth)
    {
        ++at_;
        blanks();
        if (take(']')) {
            return true;
        }
        while (true) {
            if (!value(depth + 1)) {
                return false;
            }
            blanks();
            if (take(']')) {
                return true;
            }
            if (!take(',')) {
                return fail("',' or ']' missing");
            }
            blanks();
        }
    }

    bool digits()
    {
        const size_t start = at_;
        while (more() && peek() >= '0' && peek() <= '9') {
            ++at_;
        }
        // True only when at least one digit was consumed.
        return at_ > start;
    }

    bool number()
    {
        take('-');
        // After a leading 0 no more digits are taken, so "01" stops after the 0. At the top level
        // that gives "text after the value"; inside [01] it gives "',' or ']' missing".
        if (take('0')) {
            // no leading zeros
        } else if (!more() || peek() < '1' || peek() > '9' || !digits()) {
            return fail("bad value");
        }
        if (take('.') && !digits()) {
            return fail("digits missing after '.'");
        }
        if (take('e') || take('E')) {
            if (!take('+')) {
                take('-');
            }
            if (!digits()) {
                return fail("exponent digits missing");
            }
        }
        return true;
    }

    int hex4()
    {
        // at_ never passes the end, so this subtraction cannot underflow.
        if (text_.size() - at_ < 4) {
            return -1;
        }
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text_[at_++];
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= c - '0';
            } else if (c >= 'a' && c <= 'f') {
                v |= c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                v |= c - 'A' + 10;
            } else {
                // The cursor is left just past the bad character; the caller fails at once anyway.
                return -1;
            }
        }
        return v;
    }

    // Called with the backslash already consumed.
    bool escape()
    {
        if (!more()) {
            return fail("escape cut short");
        }
        const char c = text_[at_++];
        if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't') {
            return true;
        }
        if (c != 'u') {
            return fail("bad escape");
        }
        const int unit = hex4();
        if (unit < 0) {
            return fail("bad \\u escape");
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return fail("unpaired low surrogate");
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (!take('\\') || !take('u')) {
                return fail("unpaired high surrogate");
            }
            const int low = hex4();
            // A bad hex digit gives -1, which also falls below 0xDC00 and is reported as an
            // unpaired high surrogate.
            if (low < 0xDC00 || low > 0xDFFF) {
                return fail("unpaired high surrogate");
            }
        }
        return true;
    }

    // One UTF-8 sequence of two to four bytes: no overlong form, no surrogate, nothing above
    // U+10FFFF.
    bool utf8()
    {
        const unsigned char lead = peek();
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 are excluded because they could only start overlong forms.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // For E0, a second byte of at least A0 rules out overlong forms. For ED, a second byte
            // of at most 9F rules out surrogates, so ED A0 80 fails.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // For F0, a second byte of at least 90 rules out overlong forms. For F4, at most 8F
            // keeps the value within U+10FFFF. Leads above F4 fail above.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return fail("byte that is not UTF-8");
        }
        // Checked before any continuation byte is read, so a cut-off sequence never reads past the
        // text.
        if (text_.size() - at_ < length) {
            return fail("UTF-8 sequence cut short");
        }
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text_[at_ + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
                return fail("byte that is not UTF-8");
            }
        }
        at_ += length;
        return true;
    }

    bool string()
    {
        ++at_;
        while (true) {
            if (!more()) {
                return fail("text not closed");
            }
            const unsigned char c = peek();
            if (c == '"') {
                ++at_;
                return true;
            }
            // Raw control bytes must be escaped. DEL (0x7F) passes as plain ASCII.
            if (c < 0x20) {
                return fail("control character in text");
            }
            if (c == '\\') {
                ++at_;
                if (!escape()) {
                    return false;
                }
            } else if (c < 0x80) {
                ++at_;
            } else if (!utf8()) {
                return false;
            }
        }
    }

    // Only a view: the checked text must outlive the checker. Check keeps the checker within a
    // single call.
    std::string_view text_;
    size_t at_ = 0;
    std::string error_;
};

} // namespace fuzzsupport
