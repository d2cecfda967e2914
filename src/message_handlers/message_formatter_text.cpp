/*
 * Writes each message in the library's text layout after its side-channel values, which print as
 * key=value and a space, draining the buffer.
 */
#include "src/message_handlers/message_formatter_text.h"

#include <string>
#include <variant>

namespace messages {

MsgFormatterText::MsgFormatterText(std::ostream& out)
    : MsgFormatter(out)
    , formatter_(out)
{}

void MsgFormatterText::format(receivers::MsgExDataBuffer& buffer)
{
    while (buffer.size() != 0) {
        const auto& [key, value] = buffer.top();
        // The "ts" value is printed without its key.
        if (key != "ts") {
            out_ << key << '=';
        }
        if (const int64_t* number = std::get_if<0>(&value)) {
            out_ << *number;
        } else {
            out_ << std::get<1>(value);
        }
        out_ << ' ';
        buffer.pop_front();
    }
}

void MsgFormatterText::format(const Fast::Messages::Message& message)
{
    formatter_.formatMessage(message);
    // The library formatter writes to the same stream, so the check follows its write.
    CheckOutput();
}

} // namespace messages
