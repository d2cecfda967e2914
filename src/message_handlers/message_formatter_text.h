#pragma once
// The library's text layout, each message prefixed by its side-channel values.
#include "Fast/Messages/MessageFormatter.h"
#include "src/message_handlers/message_formatter.h"

namespace messages {

class MsgFormatterText : public MsgFormatter
{
public:
    explicit MsgFormatterText(std::ostream& out);
    ~MsgFormatterText() override = default;

    void format(receivers::MsgExDataBuffer& buffer) override;
    void format(const Fast::Messages::Message& message) override;
    using MsgFormatter::format;

private:
    Fast::Messages::MessageFormatter formatter_;
};

} // namespace messages
