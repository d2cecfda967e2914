/*
 * Tests for GenericMessageBuilder, which builds a Message from startMessage, addValue and the
 * group and sequence calls, then passes it to a MessageConsumer from endMessage. RecordingConsumer
 * writes each callback into `calls` and runs `onMessage` inside consumeMessage, because the
 * message is valid only during that call. startGroup, startSequence and startSequenceEntry return
 * nested builders; each must be ended, in reverse order, through the builder that started it, and
 * calls in the wrong order throw UsageError with fixed texts. Other tests cover the consumer's
 * answer, ignored and failed messages, the field type stored by each addValue overload, log
 * forwarding from nested builders, and reuse of nested builders across messages.
 */
#include "Fast/Messages/GenericMessageBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Fast/Common/Exceptions.h"
#include "Fast/Messages/Sequence.h"

namespace {
using namespace Fast::Messages;
using Fast::ValueType;
using Fast::Codecs::GenericMessageBuilder;

// Keeps what the builder hands over; a message is only valid during the call, so the
// check runs inside it.
class RecordingConsumer : public Fast::Codecs::MessageConsumer
{
public:
    // Lower levels are more severe here (SERIOUS 1, WARNING 2, INFO 3, as the expected calls
    // show), so `<=` accepts WARNING and anything more severe.
    bool wantLog(LogLevel level) override
    {
        calls.push_back("wantLog " + std::to_string(level));
        return level <= QF_LOG_WARNING;
    }
    bool logMessage(LogLevel level, const std::string& text) override
    {
        calls.push_back("log " + std::to_string(level) + " " + text);
        return true;
    }
    // Returning false lets the tests see that the builder passes the consumer's answer back
    // unchanged.
    bool reportDecodingError(const std::string& text) override
    {
        calls.push_back("decoding " + text);
        return false;
    }
    bool reportCommunicationError(const std::string& text) override
    {
        calls.push_back("communication " + text);
        return false;
    }
    // The builder calls this overload when it was constructed with false as its second argument.
    bool consumeMessage(Message& message) override
    {
        calls.push_back("consume without id");
        if (onMessage)
            onMessage(message);
        return answer;
    }
    bool consumeMessage(Fast::template_id_t templateId, Message& message) override
    {
        // The template id and application type are written into the record, so tests can check
        // both in one string.
        calls.push_back("consume " + std::to_string(templateId) + " " + message.getApplicationType());
        if (onMessage)
            onMessage(message);
        return answer;
    }
    void decodingStarted() override {}
    void decodingStopped() override {}

    std::vector<std::string> calls;
    std::function<void(Message&)> onMessage;
    // Both consume overloads return this, and endMessage passes it back to its caller.
    bool answer = true;
};

class GenericMessageBuilderTest : public ::testing::Test
{
protected:
    RecordingConsumer consumer;
    // True makes the builder call the template-id overload of consumeMessage.
    GenericMessageBuilder builder { consumer, true };
    // The identities are fixture members because stored fields refer to them rather than copying
    // them, so they must outlive every message built here.
    const FieldIdentity seqNum { "MsgSeqNum", "", "34" };
    const FieldIdentity price { "MDEntryPx", "", "270" };
    const FieldIdentity entries { "MDEntries", "", "" };
    const FieldIdentity length { "NoMDEntries", "", "268" };
    const FieldIdentity group { "Instrument", "", "" };
    const FieldIdentity inner { "Inner", "", "" };
};

TEST_F(GenericMessageBuilderTest, MessageReachesConsumerOnceWithTemplateId)
{
    std::vector<Fast::uint64> seen;
    consumer.onMessage = [&](Message& message) {
        EXPECT_EQ(message.getApplicationTypeNs(), "ns");
        Fast::uint64 value = 0;
        EXPECT_TRUE(message.getUnsignedInteger(seqNum, ValueType::UINT32, value));
        seen.push_back(value);
    };
    // At top level startMessage returns the builder itself, as the next line checks, so values are
    // added straight to it.
    ValueMessageBuilder& fields = builder.startMessage("MDIncRefresh", "ns", 4);
    EXPECT_EQ(&fields, &builder);
    EXPECT_EQ(builder.getApplicationType(), "MDIncRefresh");
    fields.addValue(seqNum, ValueType::UINT32, Fast::uint32(17));
    // Ending the message delivers it exactly once, with template id 42, and endMessage returns the
    // consumer's answer.
    EXPECT_TRUE(builder.endMessage(42, fields));
    EXPECT_EQ(consumer.calls, (std::vector<std::string> { "consume 42 MDIncRefresh" }));
    EXPECT_EQ(seen, (std::vector<Fast::uint64> { 17 }));
}

// Each message keeps its own application type, also when the caller's text is gone before the
// message ends.
TEST_F(GenericMessageBuilderTest, EachMessageReportsItsOwnApplicationType)
{
    std::vector<std::string> types;
    consumer.onMessage = [&](Message& message) {
        types.push_back(message.getApplicationTypeNs() + ":" + message.getApplicationType());
    };
    // The last two starts repeat one type with an empty namespace, so a type held over from the
    // previous message would show up as a wrong entry.
    const std::pair<const char*, const char*> starts[] = { { "MarketDataIncrementalRefresh", "md" },
        { "MarketDataIncrementalRefresh", "other" }, { "Heartbeat", "" }, { "Heartbeat", "" } };
    for (const auto& [type, ns] : starts) {
        auto text = std::make_unique<std::string>(type);
        auto textNs = std::make_unique<std::string>(ns);
        ValueMessageBuilder& fields = builder.startMessage(*text, *textNs, 0);
        // The caller's strings are destroyed before endMessage, so the message must hold its own
        // copies of the type and the namespace.
        text.reset();
        textNs.reset();
        builder.endMessage(1, fields);
    }
    EXPECT_EQ(types,
        (std::vector<std::string> {
            "md:MarketDataIncrementalRefresh", "other:MarketDataIncrementalRefresh", ":Heartbeat", ":Heartbeat" }));
}

TEST_F(GenericMessageBuilderTest, ConsumerAnswerIsReturned)
{
    // With the consumer answering false, endMessage must return false too.
    consumer.answer = false;
    builder.startMessage("T", "", 0);
    EXPECT_FALSE(builder.endMessage(1, builder));
}

TEST_F(GenericMessageBuilderTest, WithoutTemplateIdTheOtherConsumerOperationIsCalled)
{
    // A second builder on the same consumer, but without template ids, so only the overload
    // without an id is recorded.
    GenericMessageBuilder plain(consumer, false);
    plain.startMessage("T", "", 0);
    plain.endMessage(1, plain);
    EXPECT_EQ(consumer.calls, (std::vector<std::string> { "consume without id" }));
}

TEST_F(GenericMessageBuilderTest, EmptyMessageIsDelivered)
{
    size_t fields = 99;
    consumer.onMessage = [&](Message& message) { fields = message.size(); };
    // The builder returned by startMessage goes straight into endMessage; a message with no fields
    // is still delivered, with size 0.
    builder.endMessage(7, builder.startMessage("Heartbeat", "", 0));
    EXPECT_EQ(fields, 0u);
}

TEST_F(GenericMessageBuilderTest, EndMessageWithoutMessageThrows)
{
    // Every misuse is expected to throw this one exact UsageError text.
    auto expectNoMessage = [&](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "no usage error";
        } catch (const Fast::UsageError& e) {
            EXPECT_STREQ(e.what(), "Coding Error: GenericMessageBuilder: message not defined when needed.");
        }
    };
    // Before any startMessage there is no message to end.
    expectNoMessage([&] { builder.endMessage(1, builder); });
    builder.startMessage("T", "", 0);
    builder.endMessage(1, builder);
    expectNoMessage([&] { builder.endMessage(1, builder); }); // released after the first
    // Once the message has ended, adding values, reading its type and ending a group or sequence
    // all find no message.
    expectNoMessage([&] { builder.addValue(seqNum, ValueType::UINT32, Fast::uint32(1)); });
    expectNoMessage([&] { builder.getApplicationType(); });
    expectNoMessage([&] { builder.getApplicationTypeNs(); });
    expectNoMessage([&] { builder.endGroup(group, builder); });
    expectNoMessage([&] { builder.endSequence(entries, builder); });
    // Only the one properly ended message reached the consumer.
    EXPECT_EQ(consumer.calls.size(), 1u);
}

TEST_F(GenericMessageBuilderTest, IgnoredMessageReachesNobodyAndNextStartsEmpty)
{
    // The field added here must not leak into the next message.
    builder.startMessage("Reset", "", 1);
    builder.addValue(seqNum, ValueType::UINT32, Fast::uint32(1));
    // ignoreMessage returns true and drops the message without calling the consumer at all.
    EXPECT_TRUE(builder.ignoreMessage(builder));
    EXPECT_TRUE(consumer.calls.empty());
    size_t fields = 99;
    consumer.onMessage = [&](Message& message) { fields = message.size(); };
    builder.startMessage("T", "", 0);
    builder.endMessage(2, builder);
    // The next message starts with no fields, so the dropped MsgSeqNum did not carry over.
    EXPECT_EQ(fields, 0u);
}

TEST_F(GenericMessageBuilderTest, ConsumerExceptionPassesAndNextMessageStartsFresh)
{
    // The consumer's exception passes through endMessage unchanged.
    consumer.onMessage = [](Message&) { throw std::runtime_error("consumer failed"); };
    builder.startMessage("T", "", 1);
    builder.addValue(seqNum, ValueType::UINT32, Fast::uint32(1));
    EXPECT_THROW(builder.endMessage(1, builder), std::runtime_error);
    EXPECT_EQ(builder.getApplicationType(), "T"); // still held
    size_t fields = 99;
    consumer.onMessage = [&](Message& message) { fields = message.size(); };
    // A new startMessage replaces the held message with an empty one, so the failed message's
    // field is gone.
    builder.startMessage("U", "", 0);
    builder.endMessage(1, builder);
    EXPECT_EQ(fields, 0u);
}

TEST_F(GenericMessageBuilderTest, EachOverloadStoresTheKindOfItsWidth)
{
    const FieldIdentity f { "F", "", "" };
    std::vector<ValueType::Type> types;
    std::vector<std::string> values;
    consumer.onMessage = [&](Message& message) {
        for (const MessageField& entry : message) {
            types.push_back(entry.getField()->getType());
        }
    };
    const Fast::uchar bytes[] = { 'x', 'y' };
    builder.startMessage("T", "", 0);
    builder.addValue(f, ValueType::INT64, Fast::int64(-1));
    builder.addValue(f, ValueType::UINT64, Fast::uint64(1));
    // EXPONENT is stored as INT32 and LENGTH as UINT32, which matches their value widths.
    builder.addValue(f, ValueType::EXPONENT, Fast::int32(-2));
    builder.addValue(f, ValueType::LENGTH, Fast::uint32(3));
    builder.addValue(f, ValueType::INT16, Fast::int16(-4));
    builder.addValue(f, ValueType::UINT16, Fast::uint16(5));
    builder.addValue(f, ValueType::INT8, Fast::int8(-6));
    builder.addValue(f, ValueType::UINT8, Fast::uchar(7));
    builder.addValue(f, ValueType::DECIMAL, Fast::Decimal(8, -1));
    builder.addValue(f, ValueType::UTF8, bytes, 2);
    builder.addValue(f, ValueType::BYTEVECTOR, bytes, 2);
    builder.addValue(f, ValueType::ASCII, bytes, 2);
    // The byte overload with LENGTH, a type that is not a string kind, stores an ASCII field.
    builder.addValue(f, ValueType::LENGTH, bytes, 2);
    builder.endMessage(1, builder);
    EXPECT_EQ(types,
        (std::vector<ValueType::Type> { ValueType::INT64, ValueType::UINT64, ValueType::INT32, ValueType::UINT32,
            ValueType::INT16, ValueType::UINT16, ValueType::INT8, ValueType::UINT8, ValueType::DECIMAL, ValueType::UTF8,
            ValueType::BYTEVECTOR, ValueType::ASCII, ValueType::ASCII }));
}

TEST_F(GenericMessageBuilderTest, OtherByteTypeBecomesStringReadableAsAnyKind)
{
    const Fast::uchar bytes[] = { 'x', 'y' };
    consumer.onMessage = [&](Message& message) {
        // The field is read as utf8 and as byte vector although it reports ASCII, which matches
        // FieldString's one-buffer behaviour.
        const FieldCPtr& field = message.begin()->getField();
        EXPECT_STREQ(field->toUtf8().c_str(), "xy");
        EXPECT_STREQ(field->toByteVector().c_str(), "xy");
    };
    builder.startMessage("T", "", 1);
    builder.addValue(length, ValueType::LENGTH, bytes, 2);
    builder.endMessage(1, builder);
}

TEST_F(GenericMessageBuilderTest, GroupInSequenceEntryInGroupIsNestedThreeLevels)
{
    std::string layout;
    // The expected shape is message[MsgSeqNum, Instrument{MDEntryPx, MDEntries[2 × {MDEntryPx i,
    // Inner{MDEntryPx 100+i}}]}], with group and entry application types kept at each level.
    consumer.onMessage = [&](Message& message) {
        ASSERT_EQ(message.size(), 2u);
        const FieldSet& outer = *message.begin()[1].getField()->toGroup();
        EXPECT_EQ(outer.getApplicationType(), "OuterType");
        ASSERT_EQ(outer.size(), 2u);
        const Sequence& sequence = *outer.begin()[1].getField()->toSequence();
        EXPECT_EQ(sequence.getLengthIdentity().getFullName(), "NoMDEntries");
        ASSERT_EQ(sequence.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const FieldSet& entry = *sequence[i];
            EXPECT_EQ(entry.getApplicationType(), "EntryType");
            ASSERT_EQ(entry.size(), 2u);
            EXPECT_EQ(entry.begin()[0].getField()->toInt32(), static_cast<int>(i));
            const FieldSet& innermost = *entry.begin()[1].getField()->toGroup();
            ASSERT_EQ(innermost.size(), 1u);
            EXPECT_EQ(innermost.begin()->getField()->toInt32(), 100 + static_cast<int>(i));
        }
    };
    ValueMessageBuilder& m = builder.startMessage("T", "", 2);
    m.addValue(seqNum, ValueType::UINT32, Fast::uint32(1));
    ValueMessageBuilder& g = m.startGroup(group, "OuterType", "", 2);
    EXPECT_EQ(g.getApplicationType(), "OuterType");
    g.addValue(price, ValueType::INT32, Fast::int32(9));
    // Besides the sequence identity and entry type, startSequence takes the length identity
    // (NoMDEntries) that the Sequence keeps and the entry count, 2 here.
    ValueMessageBuilder& s = g.startSequence(entries, "EntryType", "", 2, length, 2);
    for (int i = 0; i < 2; ++i) {
        ValueMessageBuilder& e = s.startSequenceEntry("EntryType", "", 2);
        EXPECT_EQ(e.getApplicationType(), "EntryType");
        e.addValue(price, ValueType::INT32, Fast::int32(i));
        ValueMessageBuilder& h = e.startGroup(inner, "InnerType", "", 1);
        h.addValue(price, ValueType::INT32, Fast::int32(100 + i));
        // Each nested builder is ended through the builder that started it, innermost first;
        // ending through another builder throws instead.
        e.endGroup(inner, h);
        s.endSequenceEntry(e);
    }
    g.endSequence(entries, s);
    m.endGroup(group, g);
    builder.endMessage(3, m);
    EXPECT_EQ(consumer.calls.size(), 1u);
}

TEST_F(GenericMessageBuilderTest, EmptySequenceAndTwoSequencesInARowAreSeparate)
{
    consumer.onMessage = [&](Message& message) {
        ASSERT_EQ(message.size(), 2u);
        const SequenceCPtr& first = message.begin()[0].getField()->toSequence();
        const SequenceCPtr& second = message.begin()[1].getField()->toSequence();
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(first->size(), 0u);
        EXPECT_EQ(second->size(), 1u);
        // An empty sequence field reads as count 0 through toUInt32.
        EXPECT_EQ(message.begin()[0].getField()->toUInt32(), 0u);
    };
    builder.startMessage("T", "", 2);
    // Both sequences use the same identity; the second start must make a new Sequence instead of
    // adding to the first.
    ValueMessageBuilder& s1 = builder.startSequence(entries, "E", "", 1, length, 0);
    builder.endSequence(entries, s1);
    ValueMessageBuilder& s2 = builder.startSequence(entries, "E", "", 1, length, 1);
    ValueMessageBuilder& e = s2.startSequenceEntry("E", "", 1);
    e.addValue(price, ValueType::INT32, Fast::int32(1));
    s2.endSequenceEntry(e);
    builder.endSequence(entries, s2);
    builder.endMessage(1, builder);
}

// Logging and error reports from builders at every depth reach the one consumer, and the
// consumer's answers come back unchanged.
TEST_F(GenericMessageBuilderTest, LogRequestsFromNestedBuildersReachTheConsumer)
{
    builder.startMessage("T", "", 1);
    ValueMessageBuilder& s = builder.startSequence(entries, "E", "", 1, length, 1);
    ValueMessageBuilder& e = s.startSequenceEntry("E", "", 1);
    ValueMessageBuilder& g = e.startGroup(group, "G", "", 1);
    EXPECT_TRUE(g.wantLog(Fast::Common::Logger::QF_LOG_WARNING));
    EXPECT_FALSE(g.wantLog(Fast::Common::Logger::QF_LOG_INFO));
    EXPECT_TRUE(g.logMessage(Fast::Common::Logger::QF_LOG_SERIOUS, "join failed"));
    EXPECT_FALSE(s.reportDecodingError("[ERR D9] x"));
    EXPECT_FALSE(builder.reportCommunicationError("socket"));
    EXPECT_EQ(consumer.calls,
        (std::vector<std::string> {
            "wantLog 2", "wantLog 3", "log 1 join failed", "decoding [ERR D9] x", "communication socket" }));
}

// One wrong-order call, run on a builder whose message has already been started, and the exact
// UsageError text it must produce.
struct MisuseCase
{
    const char* name;
    std::function<void(GenericMessageBuilder&, const FieldIdentity&)> call;
    const char* error;
};

// Each call runs on a builder with a started message.
const MisuseCase kMisuse[] = {
    { "entry on message", [](GenericMessageBuilder& b, const FieldIdentity&) { b.startSequenceEntry("E", "", 0); },
        "Internal Error: GenericGroupBuilder: Attempt to add sequence entry to message" },
    { "end entry on message", [](GenericMessageBuilder& b, const FieldIdentity&) { b.endSequenceEntry(b); },
        "Internal Error: GenericGroupBuilder: Attempt to end sequence entry in a message" },
    { "message in group",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            // A group builder refuses to start a message.
            b.startGroup(id, "G", "", 0).startMessage("T", "", 0);
        },
        "Internal Error: GenericGroupBuilder: Attempt to start nested message" },
    { "end message in group",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            ValueMessageBuilder& g = b.startGroup(id, "G", "", 0);
            // Ending a message through a group builder is refused, just as starting one is.
            g.endMessage(1, g);
        },
        "Internal Error: GenericGroupBuilder: Attempt to end nested message" },
    { "ignore in group",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            ValueMessageBuilder& g = b.startGroup(id, "G", "", 0);
            // A group builder refuses ignoreMessage, so only the top-level builder can drop a
            // message.
            g.ignoreMessage(g);
        },
        "Internal Error: GenericGroupBuilder: Attempt to ignore nested message" },
    { "entry in group",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            // Sequence entries can be started only on a sequence builder, not on a group.
            b.startGroup(id, "G", "", 0).startSequenceEntry("E", "", 0);
        },
        "Internal Error: GenericGroupBuilder: Start sequence operation applied to group." },
    { "end entry in group",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            ValueMessageBuilder& g = b.startGroup(id, "G", "", 0);
            g.endSequenceEntry(g);
        },
        "Internal Error: GenericGroupBuilder: End sequence operation applied to group." },
    { "unstarted sequence in group",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            ValueMessageBuilder& g = b.startGroup(id, "G", "", 0);
            // A group builder that has started no nested sequence has nothing to end.
            g.endSequence(id, g);
        },
        "Coding Error: GenericGroupBuilder: ending an unstarted nested sequence" },
    { "group value after end",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            ValueMessageBuilder& g = b.startGroup(id, "G", "", 0);
            // After endGroup the group builder holds no group, so later values and type reads
            // throw "group is undefined".
            b.endGroup(id, g);
            g.addValue(id, ValueType::INT32, Fast::int32(1));
        },
        "Coding Error: Generic Group Builder: group is undefined" },
    { "group type after end",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            ValueMessageBuilder& g = b.startGroup(id, "G", "", 0);
            b.endGroup(id, g);
            g.getApplicationType();
        },
        "Coding Error: Generic Group Builder: group is undefined" },
    { "message in sequence",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            // A sequence builder refuses to start a message.
            b.startSequence(id, "S", "", 0, id, 0).startMessage("T", "", 0);
        },
        "Internal Error: GenericSequenceBuilder: Attempt to start nested message" },
    { "end message in sequence",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            ValueMessageBuilder& s = b.startSequence(id, "S", "", 0, id, 0);
            // Ending a message through a sequence builder is refused.
            s.endMessage(1, s);
        },
        "Internal Error: GenericSequenceBuilder: Attempt to end nested message" },
    { "ignore in sequence",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            ValueMessageBuilder& s = b.startSequence(id, "S", "", 0, id, 0);
            // Ignoring a message through a sequence builder is refused.
            s.ignoreMessage(s);
        },
        "Internal Error: GenericSequenceBuilder: Attempt to ignore nested message" },
    { "value outside entry",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            // With no entry open, a sequence builder has no field set to put values into.
            b.startSequence(id, "S", "", 0, id, 1).addValue(id, ValueType::INT32, Fast::int32(1));
        },
        "Coding Error: Illegal sequence of calls: FieldSet not defined in Generic Sequence Builder." },
    { "type outside entry",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            // Reading the application type also needs an open entry.
            b.startSequence(id, "S", "", 0, id, 1).getApplicationTypeNs();
        },
        "Coding Error: Illegal sequence of calls: FieldSet not defined in Generic Sequence Builder." },
    { "unstarted nested sequence in entry",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            ValueMessageBuilder& s = b.startSequence(id, "S", "", 0, id, 1);
            s.endSequence(id, s); // no entry either: the unstarted check comes first
        },
        "Internal Error: GenericSequenceBuilder: ending an unstarted nested sequence" },
    { "nested sequence ended outside entry",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            ValueMessageBuilder& s = b.startSequence(id, "S", "", 0, id, 1);
            ValueMessageBuilder& e = s.startSequenceEntry("S", "", 1);
            ValueMessageBuilder& nested = e.startSequence(id, "N", "", 0, id, 0);
            // Ending the entry first leaves the outer sequence builder with no open entry, so
            // ending the nested sequence through it fails.
            s.endSequenceEntry(e);
            s.endSequence(id, nested);
        },
        "Coding Error: Illegal sequence of calls: FieldSet not defined in Generic Sequence Builder." },
    { "entry ended twice",
        [](GenericMessageBuilder& b, const FieldIdentity& id) {
            ValueMessageBuilder& s = b.startSequence(id, "S", "", 0, id, 1);
            ValueMessageBuilder& e = s.startSequenceEntry("S", "", 1);
            s.endSequenceEntry(e);
            // The first end closed the entry, so the second finds no open entry.
            s.endSequenceEntry(e);
        },
        "Coding Error: Illegal sequence of calls: FieldSet not defined in Generic Sequence Builder." },
};

TEST_F(GenericMessageBuilderTest, CallsInTheWrongOrderThrowUsageErrors)
{
    for (const MisuseCase& c : kMisuse) {
        // A fresh consumer and builder for each case, so a half-built message from an earlier case
        // cannot change the error.
        RecordingConsumer fresh;
        GenericMessageBuilder b(fresh, true);
        b.startMessage("T", "", 1);
        try {
            // The fixture's `group` identity fills every identity role in the calls.
            c.call(b, group);
            ADD_FAILURE() << c.name << ": no usage error";
        } catch (const Fast::UsageError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
    }
}

TEST_F(GenericMessageBuilderTest, UnpairedEndsThrowInsteadOfCrashing)
{
    builder.startMessage("T", "", 1);
    // Ending a group or sequence that was never started on the top-level builder throws instead of
    // reading an empty nesting stack.
    EXPECT_THROW(builder.endGroup(group, builder), Fast::UsageError);
    EXPECT_THROW(builder.endSequence(entries, builder), Fast::UsageError);
    ValueMessageBuilder& g = builder.startGroup(group, "G", "", 1);
    // The group was started under `group`, so ending it under `inner` is refused.
    EXPECT_THROW(g.endGroup(inner, g), Fast::UsageError);
    ValueMessageBuilder& s = builder.startSequence(entries, "E", "", 1, length, 1);
    ValueMessageBuilder& e = s.startSequenceEntry("E", "", 1);
    // The entry builder has started no group, so it has none to end.
    EXPECT_THROW(e.endGroup(inner, e), Fast::UsageError);
    builder.endSequence(entries, s);
    // An entry started on a sequence builder whose sequence was already ended.
    ValueMessageBuilder& late = s.startSequenceEntry("E", "", 1);
    // The sequence builder's sequence has already ended, so the entry started on it cannot be
    // added anywhere.
    EXPECT_THROW(s.endSequenceEntry(late), Fast::UsageError);
}

TEST_F(GenericMessageBuilderTest, NestedBuildersAreReusedAcrossMessages)
{
    const ValueMessageBuilder* first = nullptr;
    // Two identical message builds compare the address of the innermost group builder between
    // them.
    for (int i = 0; i < 2; ++i) {
        builder.startMessage("T", "", 1);
        ValueMessageBuilder& g = builder.startGroup(group, "G", "", 1);
        ValueMessageBuilder& h = g.startGroup(inner, "H", "", 1);
        if (first == nullptr) {
            first = &h;
        } else {
            // The same nested builder object comes back in the second message, so a reference kept
            // from one message points at the builder used for the next.
            EXPECT_EQ(first, &h);
        }
        g.endGroup(inner, h);
        builder.endGroup(group, g);
        builder.endMessage(1, builder);
    }
}
} // namespace
