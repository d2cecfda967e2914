#pragma once
// The "json" layout: one array, each message on its own line as a side-channel object and
// the message object. Every record is built in memory and written with one write and flush
// (or, for a recording, in blocks of records).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Fast/Messages/Field.h"
#include "Fast/Messages/FieldIdentity.h"
#include "Fast/Messages/FieldSet.h"
#include "src/message_handlers/identity_slots.h"
#include "src/message_handlers/message_formatter.h"

namespace messages {

// A growing byte buffer whose appends stay inline: a record is built in it before its write.
class JsonRecordBuffer
{
public:
    void reserve(size_t capacity);
    void clear() { size_ = 0; }
    bool empty() const { return size_ == 0; }
    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }

    void append(const char* text, size_t size)
    {
        std::memcpy(room(size), text, size);
        size_ += size;
    }
    void append(size_t count, char c)
    {
        std::memset(room(count), c, count);
        size_ += count;
    }
    JsonRecordBuffer& operator+=(char c)
    {
        *room(1) = c;
        ++size_;
        return *this;
    }
    template <size_t N>
    JsonRecordBuffer& operator+=(const char (&text)[N])
    {
        append(text, N - 1);
        return *this;
    }
    JsonRecordBuffer& operator+=(const std::string& text)
    {
        append(text.data(), text.size());
        return *this;
    }

    // Space for at least size more bytes at the end; written bytes count after commit(end).
    char* room(size_t size)
    {
        if (capacity_ - size_ < size) {
            reserve(size_ + size);
        }
        return data_.get() + size_;
    }
    void commit(const char* end) { size_ = static_cast<size_t>(end - data_.get()); }

private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

class MsgFormatterJSON : public MsgFormatter
{
public:
    // With blockOutput (a recording's file, decoded far faster than any feed runs) records are
    // handed to the stream in blocks of about kBlockSize bytes instead of one by one.
    explicit MsgFormatterJSON(std::ostream& out, bool blockOutput = false);
    // Closes the array when anything was written.
    ~MsgFormatterJSON() override;

    void format(receivers::MsgExDataBuffer& buffer) override;
    void format(const Fast::Messages::Message& message) override;
    using MsgFormatter::format;

    void displayFieldValue(const Fast::Messages::FieldCPtr& field);
    void formatSequence(const Fast::Messages::FieldIdentity& identity, const Fast::Messages::FieldCPtr& field);
    void formatGroup(const Fast::Messages::FieldIdentity& identity, const Fast::Messages::FieldCPtr& field);

    static constexpr size_t kBlockSize = 1 << 16;

private:
    // Writes the set between braces, after a separator when separated.
    void formatMembers(const Fast::Messages::FieldSet& fields, bool separated);
    // The quoted, escaped key of a side-channel value and ": ", kept for the keys seen lately.
    void appendKey(const std::string& key);
    // The same for field names, which live as long as the templates: kept per identity, after
    // the separator from the member before.
    const std::string& quotedName(const Fast::Messages::FieldIdentity& identity);
    void appendFieldName(const Fast::Messages::FieldIdentity& identity);
    // A kept quoted text from its byte skip on; short ones are copied as one fixed-size block.
    void appendQuoted(const std::string& quoted, size_t skip);
    // Writes the common short values (integers, short decimals, short plain texts) at out
    // and answers their end; null for the others, which displayFieldValue writes.
    char* writeShortValue(char* out, const Fast::Messages::Field& field);
    void appendNewline();
    void writeOut();

    bool is_first_msg = true;
    bool haveExBuffer_ = false;
    const char quotes = '"';
    const bool blockOutput_;
    JsonRecordBuffer record_; // the bytes not yet handed to the stream
    std::string decimalText_; // reused for every decimal value
    IdentitySlots<std::string> names_;
    std::vector<std::pair<std::string, std::string>> keys_;
};

// JSON string escaping, shared with the recovery layouts. Text: valid UTF-8 is kept, quotes,
// backslashes, control characters and bytes that are not UTF-8 are escaped. Bytes: printable
// ASCII is kept (quote and backslash escaped), every other byte becomes \u00XX.
void AppendJsonText(std::string& out, const char* data, size_t size);
void AppendJsonBytes(std::string& out, const unsigned char* data, size_t size);

} // namespace messages
