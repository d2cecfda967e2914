#pragma once
// Templates and datagrams shared by the assembler tests, and the 4-byte header analyser that
// records the sequence numbers it reads.
#include "support/fast_writer.h"
#include "support/recording_consumer.h"
#include "support/seq_num_header.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace assemblertest {

inline const char* kTemplates = R"(<?xml version="1.0"?>
<templates xmlns="http://www.fixprotocol.org/ns/fast/td/1.1">
  <template name="Quote" id="1">
    <string name="MessageType" id="35"><constant value="X"/></string>
    <uInt32 name="MsgSeqNum" id="34"/>
    <string name="Symbol" id="55"/>
  </template>
  <template name="Counter" id="2">
    <uInt32 name="Value"><copy/></uInt32>
  </template>
</templates>)";

inline std::string quote(uint32_t seq, const std::string& symbol)
{
    testfast::FastWriter w;
    w.pmap({ true }).u(1).u(seq).ascii(symbol);
    return w.str();
}

// Counter with the copied value present, or omitted so that the dictionary supplies it.
inline std::string counter(bool present, uint32_t value = 0)
{
    testfast::FastWriter w;
    w.pmap({ true, present }).u(2);
    if (present) {
        w.u(value);
    }
    return w.str();
}

inline std::string unknownTemplate()
{
    testfast::FastWriter w;
    w.pmap({ true }).u(99);
    return w.str();
}

inline std::string header(uint32_t seq)
{
    testfast::FastWriter w;
    w.le32(seq);
    return w.str();
}

using SeqHeader = testfast::SeqNumHeader;

// Runs out of memory while its `failAt`-th message (from 1) is handed over, as a decoder does
// that builds a message too large; it would accept any decoding error.
class OutOfMemoryConsumer : public testfast::RecordingConsumer
{
public:
    explicit OutOfMemoryConsumer(size_t failAt)
        : RecordingConsumer(true)
        , failAt_(failAt)
    {}
    bool consumeMessage(Fast::template_id_t templateId, Fast::Messages::Message& message) override
    {
        if (++count_ == failAt_) {
            throw std::bad_alloc();
        }
        return RecordingConsumer::consumeMessage(templateId, message);
    }

private:
    size_t failAt_;
    size_t count_ = 0;
};

} // namespace assemblertest
