#include "src/recovery/message_formatter_rjson.h"

#include <string_view>

#include "src/message_handlers/message_formatter_json.h"

namespace messages {

namespace {

void AppendQuoted(std::string& out, const std::string& text)
{
    out += '"';
    AppendJsonText(out, text.data(), text.size());
    out += '"';
}

// A number as JSON accepts it: an optional minus and digits without leading zeros (a
// CheckSum is sent as "078"). Any other text is written as a string.
void AppendNumber(std::string& out, const std::string& text)
{
    std::string_view digits(text);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) {
        digits.remove_prefix(1);
    }
    const bool number = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (!number) {
        AppendQuoted(out, text);
        return;
    }
    const size_t first = digits.find_first_not_of('0');
    digits.remove_prefix(first == std::string_view::npos ? digits.size() - 1 : first);
    if (negative) {
        out += '-';
    }
    out += digits;
}

} // namespace

MsgFormatterRecoveryJson::MsgFormatterRecoveryJson(std::ostream& out)
    : MsgFormatter(out)
{
    out_ << '[';
    out_.flush();
}

MsgFormatterRecoveryJson::~MsgFormatterRecoveryJson()
{
    out_ << ']';
    out_.flush();
    CheckOutput();
}

void MsgFormatterRecoveryJson::format(fix_message_t& message)
{
    record_.clear();
    if (!is_first_) {
        record_ += ",\n";
    }
    record_ += IsRequestRecord(message) ? "{\"request\": " : "{\"response\": ";
    const RecordFilter filter(message);
    record_ += '{';
    bool first = true;
    for (const auto& [tag, value] : message) {
        if (!filter.Shows(tag)) {
            continue;
        }
        if (!first) {
            record_ += ", ";
        }
        first = false;
        const auto known = fix_tags.find(tag);
        if (known == fix_tags.end()) {
            // Kept under its number rather than dropped or left unclosed.
            record_ += '"' + std::to_string(tag) + "\": ";
            AppendQuoted(record_, value);
            continue;
        }
        record_ += '"' + known->second.name_ + "\": ";
        if (tag == 0) {
            // The decoded reply is JSON text already; a reply that decoded to nothing is null.
            record_ += value.empty() ? std::string("null") : value;
        } else if (known->second.is_number_) {
            AppendNumber(record_, value);
        } else {
            AppendQuoted(record_, value);
        }
    }
    record_ += "}}";
    is_first_ = false;
    out_.write(record_.data(), static_cast<std::streamsize>(record_.size()));
    out_.flush();
    CheckOutput();
}

} // namespace messages
