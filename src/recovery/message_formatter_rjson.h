#pragma once
// The "json" recovery layout: one array of records, each a request sent or a reply decoded,
// flushed record by record so that a recovery check reading the file sees whole records.
#include <ostream>
#include <string>

#include "src/message_handlers/message_formatter.h"

namespace messages {

class MsgFormatterRecoveryJson : public MsgFormatter
{
public:
    // Opens the array at once.
    explicit MsgFormatterRecoveryJson(std::ostream& out);
    // Closes the array, whether or not a record was written.
    ~MsgFormatterRecoveryJson() override;

    void format(fix_message_t& message) override;
    using MsgFormatter::format;

private:
    bool is_first_ = true;
    std::string record_; // reused for every record
};

} // namespace messages
