/*
 * Provides what the codec tests drive the decoder with. ByteSource hands a byte vector to the
 * decoder in runs, and RecordingBuilder turns each builder callback into one line of text.
 * DecodeRun holds a registry loaded by loadTemplates and one Decoder built on it. For each input
 * it decodes a fresh ByteSource into a fresh RecordingBuilder and returns the lines, followed by
 * leftover bytes or the error text. Because the decoder is kept between calls, dictionary values
 * carry from one message to the next. hex and oneTemplate build the inputs.
 */
#pragma once
// Helpers of the codec tests: a data source over bytes (optionally cut into runs), a value
// builder that records every call as a line of text, and a templates-text loader.
#include "Fast/Codecs/DataSource.h"
#include "Fast/Codecs/Decoder.h"
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Codecs/XMLTemplateParser.h"
#include "Fast/Messages/ValueMessageBuilder.h"
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace codectest {

using Bytes = std::vector<uint8_t>;

// Hands out the bytes in runs of at most runSize bytes (0: all in one run).
class ByteSource : public Fast::Codecs::DataSource
{
public:
    explicit ByteSource(Bytes bytes, size_t runSize = 0)
        : bytes_(std::move(bytes))
        , runSize_(runSize)
    {}

    bool getBuffer(const unsigned char*& buffer, size_t& size) override
    {
        ++getBufferCalls_;
        // When all bytes have been handed out, it reports end of data with size 0. Every call,
        // including this one, is counted.
        if (offset_ >= bytes_.size()) {
            size = 0;
            return false;
        }
        // For example, 5 bytes with runSize 2 go out as runs of 2, 2 and 1, followed by false.
        size_t run = runSize_ == 0 ? bytes_.size() - offset_ : std::min(runSize_, bytes_.size() - offset_);
        buffer = bytes_.data() + offset_;
        size = run;
        offset_ += run;
        return true;
    }

    // Bytes not yet handed to the decoder.
    size_t unread() const { return bytes_.size() - offset_ + (sourceSize_ - sourcePosition_); }
    // These report the base's sourcePosition_ and sourceSize_, not runSize_ or offset_.
    size_t position() const { return sourcePosition_; }
    size_t runSize() const { return sourceSize_; }
    int getBufferCalls() const { return getBufferCalls_; }

private:
    Bytes bytes_;
    size_t runSize_;
    size_t offset_ = 0;
    int getBufferCalls_ = 0;
};

// Records every builder call; nested builders are this same object, tracked by a stack
// of application types so that group merging sees the right type.
class RecordingBuilder : public Fast::Messages::ValueMessageBuilder
{
public:
    using Identity = Fast::Messages::FieldIdentity;
    using Type = Fast::ValueType::Type;

    bool wantLog(LogLevel) override { return false; }
    bool logMessage(LogLevel, const std::string&) override { return true; }
    bool reportDecodingError(const std::string&) override { return true; }
    bool reportCommunicationError(const std::string&) override { return true; }

    // The top of the type stack is the type of the innermost message, group or entry; before any
    // start it is an empty string.
    const std::string& getApplicationType() const override
    {
        static const std::string none;
        return types_.empty() ? none : types_.back();
    }
    const std::string& getApplicationTypeNs() const override
    {
        static const std::string none;
        return none;
    }

    void addValue(const Identity& id, Type, const Fast::int64 v) override { add(id, "i64", std::to_string(v)); }
    void addValue(const Identity& id, Type, const Fast::uint64 v) override { add(id, "u64", std::to_string(v)); }
    void addValue(const Identity& id, Type, const Fast::int32 v) override { add(id, "i32", std::to_string(v)); }
    void addValue(const Identity& id, Type, const Fast::uint32 v) override { add(id, "u32", std::to_string(v)); }
    void addValue(const Identity& id, Type, const Fast::int16 v) override { add(id, "i16", std::to_string(v)); }
    void addValue(const Identity& id, Type, const Fast::uint16 v) override { add(id, "u16", std::to_string(v)); }
    void addValue(const Identity& id, Type, const Fast::int8 v) override { add(id, "i8", std::to_string(v)); }
    void addValue(const Identity& id, Type, const Fast::uchar v) override { add(id, "u8", std::to_string(v)); }
    void addValue(const Identity& id, Type, const Fast::Decimal& v) override
    {
        add(id, "dec", std::to_string(v.getMantissa()) + "e" + std::to_string(v.getExponent()));
    }
    // Printable ASCII is kept and every other byte written as \xNN, so byte 0x01 becomes \x01 and
    // the line stays on one row. The kind comes from ValueType::typeName.
    void addValue(const Identity& id, Type type, const Fast::uchar* v, size_t length) override
    {
        std::string text;
        for (size_t i = 0; i < length; ++i) {
            if (v[i] >= 0x20 && v[i] < 0x7F) {
                text += static_cast<char>(v[i]);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", v[i]);
                text += hex;
            }
        }
        add(id, Fast::ValueType::typeName(type), "'" + text + "'");
    }

    ValueMessageBuilder& startMessage(const std::string& type, const std::string&, size_t size) override
    {
        types_.push_back(type);
        log("startMessage " + type + " " + std::to_string(size));
        return *this;
    }
    bool endMessage(Fast::template_id_t id, ValueMessageBuilder&) override
    {
        // Clears the whole stack, not one level, so the next message starts from an empty type.
        types_.clear();
        log("endMessage " + std::to_string(id));
        return true;
    }
    bool ignoreMessage(ValueMessageBuilder&) override
    {
        types_.clear();
        log("ignoreMessage");
        return true;
    }
    // Pushes no type; each entry pushes and pops its own, so the type seen inside an entry is the
    // entry's.
    ValueMessageBuilder& startSequence(const Identity& id, const std::string& type, const std::string&, size_t count,
        const Identity& lengthIdentity, size_t length) override
    {
        log("startSequence " + id.getName() + " " + type + " " + std::to_string(count) + " " + lengthIdentity.getName()
            + "=" + std::to_string(length));
        return *this;
    }
    void endSequence(const Identity& id, ValueMessageBuilder&) override { log("endSequence " + id.getName()); }
    ValueMessageBuilder& startSequenceEntry(const std::string& type, const std::string&, size_t) override
    {
        types_.push_back(type);
        log("startEntry");
        return *this;
    }
    void endSequenceEntry(ValueMessageBuilder&) override
    {
        types_.pop_back();
        log("endEntry");
    }
    ValueMessageBuilder& startGroup(
        const Identity& id, const std::string& type, const std::string&, size_t size) override
    {
        types_.push_back(type);
        log("startGroup " + id.getName() + " " + type + " " + std::to_string(size));
        return *this;
    }
    void endGroup(const Identity& id, ValueMessageBuilder&) override
    {
        types_.pop_back();
        log("endGroup " + id.getName());
    }

    std::string text() const
    {
        std::string all;
        for (const auto& line : lines_) {
            all += line;
            all += '\n';
        }
        return all;
    }
    void clear() { lines_.clear(); }

private:
    // Each value line reads "name kind value", e.g. "A u32 1".
    void add(const Identity& id, const std::string& kind, const std::string& value)
    {
        log(id.getName() + " " + kind + " " + value);
    }
    void log(const std::string& line) { lines_.push_back(line); }

    std::vector<std::string> lines_;
    std::vector<std::string> types_;
};

// Bytes from hex text such as "C0 81 FF".
inline Bytes hex(const std::string& text)
{
    Bytes bytes;
    std::istringstream in(text);
    std::string byte;
    // Tokens split on whitespace are each read as base 16, so "C0 81" gives bytes 0xC0 and 0x81.
    while (in >> byte) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    }
    return bytes;
}

inline Fast::Codecs::TemplateRegistryPtr loadTemplates(const std::string& xml)
{
    std::istringstream in(xml);
    Fast::Codecs::XMLTemplateParser parser;
    return parser.parse(in);
}

// Wraps field elements into a templates file with one template of the given id.
inline std::string oneTemplate(const std::string& fields, unsigned id = 1, const std::string& name = "T")
{
    return "<templates><template name=\"" + name + "\" id=\"" + std::to_string(id) + "\">" + fields
        + "</template></templates>";
}

// Decodes messages one after another with one decoder; returns the builder's record, or
// the error text after the record when decoding throws.
class DecodeRun
{
public:
    // registry_ is declared before decoder_ and so is built first, which the decoder's constructor
    // needs.
    explicit DecodeRun(const std::string& xml)
        : registry_(loadTemplates(xml))
        , decoder_(registry_)
    {}

    std::string decode(const Bytes& bytes, size_t runSize = 0)
    {
        ByteSource source(bytes, runSize);
        RecordingBuilder builder;
        try {
            decoder_.decodeMessage(source, builder);
            // Bytes the decoder left unread add a line "unread N".
            if (source.unread() != 0) {
                return builder.text() + "unread " + std::to_string(source.unread()) + "\n";
            }
        } catch (const std::exception& e) {
            // The record made before the throw is kept, so a test sees how far decoding got.
            return builder.text() + "error " + e.what() + "\n";
        }
        return builder.text();
    }

    // The value lines of one message only, joined by " | " (start and end of the message
    // left out); an error is appended as "error <text>".
    std::string values(const Bytes& bytes, size_t runSize = 0)
    {
        std::istringstream lines(decode(bytes, runSize));
        std::string line;
        std::string joined;
        while (std::getline(lines, line)) {
            // rfind at 0 tests for a prefix, dropping the message's start and end lines.
            if (line.rfind("startMessage", 0) == 0 || line.rfind("endMessage", 0) == 0) {
                continue;
            }
            joined += (joined.empty() ? "" : " | ") + line;
        }
        return joined;
    }

    // Several messages in turn on the same decoder (dictionary carried over), joined by " / ".
    std::string messages(const std::vector<std::string>& hexMessages)
    {
        // Each hex text is decoded in turn on the same decoder, and the results are joined with "
        // / ".
        std::string joined;
        for (size_t i = 0; i < hexMessages.size(); ++i) {
            joined += (i == 0 ? "" : " / ") + values(hex(hexMessages[i]));
        }
        return joined;
    }

    Fast::Codecs::Decoder& decoder() { return decoder_; }
    const Fast::Codecs::TemplateRegistryPtr& registry() const { return registry_; }

private:
    Fast::Codecs::TemplateRegistryPtr registry_;
    Fast::Codecs::Decoder decoder_;
};

} // namespace codectest
