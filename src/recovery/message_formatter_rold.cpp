/*
 * Writes the text recovery layout. Requests appear as tag=value SOH fields, replies as their bare
 * decoded text, and each is preceded by its time stamp when present. Filtered tags are skipped,
 * and the output is checked after every record.
 */
#include "src/recovery/message_formatter_rold.h"

namespace messages {

MsgFormatterRecoveryOld::MsgFormatterRecoveryOld(std::ostream& out)
    : MsgFormatter(out)
{}

void MsgFormatterRecoveryOld::format(fix_message_t& message)
{
    const bool request = IsRequestRecord(message);
    const RecordFilter filter(message);
    for (const auto& [tag, value] : message) {
        if (!filter.Shows(tag)) {
            continue;
        }
        if (tag == 9999) {
            out_ << value << cSOH; // the time stamp stands bare in front, replies included
        } else if (tag == 0) {
            out_ << value;
        } else if (request) {
            out_ << tag << '=' << value << cSOH;
        }
    }
    CheckOutput();
}

} // namespace messages
