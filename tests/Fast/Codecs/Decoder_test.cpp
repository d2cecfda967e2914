#include "codec_test_support.h"
#include "support/fast_writer.h"
#include <gtest/gtest.h>

using codectest::DecodeRun;
using codectest::oneTemplate;
using testfast::FastWriter;

namespace {

const char* const INCREMENTAL = R"(<templates>
  <template name="Inc" id="7">
    <typeRef name="MDIncRefresh"/>
    <uInt32 name="MsgSeqNum" id="34"><increment/></uInt32>
    <uInt64 name="SendingTime" id="52"><delta/></uInt64>
    <sequence name="Entries">
      <length name="NoMDEntries" id="268"/>
      <uInt32 name="MDUpdateAction" id="279"><copy/></uInt32>
      <string name="Symbol" id="55"><copy/></string>
      <decimal name="MDEntryPx" id="270"><delta/></decimal>
      <int64 name="Size" presence="optional"><delta/></int64>
    </sequence>
  </template>
</templates>)";

TEST(DecoderEndToEnd, IncrementalRefreshWithSequenceAndOperators)
{
    DecodeRun run(INCREMENTAL);
    FastWriter first;
    first.pmap({1, 1}).u(7).u(5).i(1000).u(2);
    first.pmap({1, 1}).u(0).ascii("AB").i(-2).i(12345).i(10, true);
    first.pmap({0, 0}).i(0).i(5).null();
    EXPECT_EQ(run.decode(first.data()),
        "startMessage MDIncRefresh 3\n"
        "MsgSeqNum u32 5\n"
        "SendingTime u64 1000\n"
        "startSequence Entries  4 NoMDEntries=2\n"
        "startEntry\nMDUpdateAction u32 0\nSymbol ascii 'AB'\nMDEntryPx dec 12345e-2\nSize i64 10\nendEntry\n"
        "startEntry\nMDUpdateAction u32 0\nSymbol ascii 'AB'\nMDEntryPx dec 12350e-2\nendEntry\n"
        "endSequence Entries\n"
        "endMessage 7\n");
    FastWriter second;
    second.pmap({0, 0}).i(5).u(1);
    second.pmap({1, 1}).u(2).ascii("C").i(0).i(-50).i(1, true);
    EXPECT_EQ(run.decode(second.data()),
        "startMessage MDIncRefresh 3\n"
        "MsgSeqNum u32 6\n"
        "SendingTime u64 1005\n"
        "startSequence Entries  4 NoMDEntries=1\n"
        "startEntry\nMDUpdateAction u32 2\nSymbol ascii 'C'\nMDEntryPx dec 12300e-2\nSize i64 11\nendEntry\n"
        "endSequence Entries\n"
        "endMessage 7\n");
}

} // namespace
