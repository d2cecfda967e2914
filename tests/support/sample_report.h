#pragma once
// Gap reports of the bundled sample (support/sample_feed.h) and reading them without the times
// their lines were written at.
#include <regex>
#include <string>

namespace testfast {

// Report lines without the time they were written at ("2026-Mar-02 10:00:00.123456: ").
inline std::string WithoutTimes(const std::string& text)
{
    static const std::regex stamp(R"((^|\n)\d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2}:\d{2}(\.\d{6})?: )");
    return std::regex_replace(text, stamp, "$1");
}

namespace sample {

// The gap report of the whole sample analysed with the order check, without its times:
// every planted gap, the swapped and late messages, the duplicate and the sequence reset.
inline constexpr const char* kOrderCheckReport
    = R"(Period: [2026-03-02 10:00:00.799, 2026-03-02 10:00:00.806], Gap: (399, 403), Gap size: 3
Overall: received=400, lost=3, packet loss=0.74442 %
Period: [2026-03-02 10:00:02.467, 2026-03-02 10:00:02.470], Gap: (1233, 1235), Gap size: 1
Overall: received=1231, lost=4, packet loss=0.32389 %
Period: [2026-03-02 10:00:03.201, 2026-03-02 10:00:03.204], Gap: (1600, 1602), Gap size: 1
Overall: received=1597, lost=5, packet loss=0.31211 %
SendingTime: 2026-03-02 10:00:03.203, Incorrect message order: (prev. MsgSeqNum=1602, 1601)
SendingTime: 2026-03-02 10:00:04.001, Message duplicate: (prev. MsgSeqNum=2000, 2000)
Period: [2026-03-02 10:00:04.999, 2026-03-02 10:00:05.020], Gap: (2499, 2510), Gap size: 10
Overall: received=2497, lost=15, packet loss=0.59713 %
Period: [2026-03-02 10:00:05.198, 2026-03-02 10:00:05.202], Gap: (2599, 2601), Gap size: 1
Overall: received=2587, lost=16, packet loss=0.61468 %
SendingTime: 2026-03-02 10:00:05.201, Incorrect message order: (prev. MsgSeqNum=2605, 2600)
20260302100005600 SequenceReset, NewSeqNo= 5000
)";

} // namespace sample
} // namespace testfast
