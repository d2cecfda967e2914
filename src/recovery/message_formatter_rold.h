#pragma once
// The "text" recovery layout: requests as the FIX bytes that were sent, replies as their
// decoded text, with nothing between records.
#include <ostream>

#include "src/message_handlers/message_formatter.h"

namespace messages {

class MsgFormatterRecoveryOld : public MsgFormatter
{
public:
    explicit MsgFormatterRecoveryOld(std::ostream& out);

    void format(fix_message_t& message) override;
    using MsgFormatter::format;

private:
    const char cSOH = '\x01';
};

} // namespace messages
