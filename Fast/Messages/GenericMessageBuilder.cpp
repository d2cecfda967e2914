// The generic builders form one family: each level of a message (the message, a group,
// a sequence entry) opens and closes nested groups and sequences the same way.
#include "Fast/Messages/GenericMessageBuilder.h"

#include "Fast/Common/BlockPool.h"

#include "Fast/Common/Exceptions.h"

namespace Fast {
namespace Codecs {
using Messages::FieldCPtr;
using Messages::FieldIdentity;
using Messages::FieldSet;
using Messages::MessageBuilder;
using Messages::ValueMessageBuilder;

namespace {
// Shared first arguments for the UsageErrors thrown below.
const char* const CODING_ERROR = "Coding Error";
const char* const INTERNAL_ERROR = "Internal Error";
const char* const SEQUENCE_CALL_ERROR = "Coding Error: Illegal sequence of calls";
} // namespace

// Opening and closing of nested groups and sequences, shared by every level.
struct GenericBuilderAccess
{
    // Returns the child builder in slot, creating it on the first call with parent as its parent.
    // Later calls reuse it, so each level keeps at most one child of each kind and opens one group
    // or sequence in it at a time.
    template <typename Nested>
    static Nested& nested(std::unique_ptr<Nested>& slot, MessageBuilder* parent)
    {
        if (!slot) {
            slot = std::make_unique<Nested>(parent);
        }
        return *slot;
    }

    // A new field set of the given application type (most entries and groups have none: then
    // nothing is copied).
    static Messages::FieldSetPtr newFieldSet(const std::string& type, const std::string& typeNs, size_t size)
    {
        Messages::FieldSetPtr set = FieldSet::create(size);
        if (!type.empty() || !typeNs.empty()) {
            set->setApplicationType(type, typeNs);
        }
        return set;
    }

    // Gives the child builder a new field set and makes it the child's field target, so values
    // added to the child go straight into the set; any set the child already holds is replaced.
    static GenericGroupBuilder& openGroup(
        GenericGroupBuilder& builder, const std::string& type, const std::string& typeNs, size_t size)
    {
        builder.group_ = newFieldSet(type, typeNs, size);
        builder.setFieldTarget(builder.group_.get());
        return builder;
    }

    // Starts a new sequence with its length field identity and announced length; entries are added
    // later by the child's endSequenceEntry. Any sequence the child already holds is replaced.
    static GenericSequenceBuilder& openSequence(
        GenericSequenceBuilder& builder, const FieldIdentity& lengthIdentity, size_t length)
    {
        builder.sequence_.reset(new Messages::Sequence(lengthIdentity, length));
        return builder;
    }

    // True only while the child exists and holds an open group; a child that was never created
    // counts as not started.
    static bool groupStarted(const GenericGroupBuilder* builder) { return builder != nullptr && builder->group_; }

    static bool sequenceStarted(const GenericSequenceBuilder* builder)
    {
        return builder != nullptr && builder->sequence_;
    }

    // The finished group as a field value; the nested builder lets go of it.
    static FieldCPtr closeGroup(GenericGroupBuilder& builder)
    {
        // The target is cleared first so later values are no longer appended straight into the set
        // that is handed over as a field value.
        builder.setFieldTarget(nullptr);
        return Messages::FieldGroup::create(std::move(builder.group_));
    }

    static FieldCPtr closeSequence(GenericSequenceBuilder& builder)
    {
        return Messages::FieldSequence::create(std::move(builder.sequence_));
    }
};

// ---------------------------------------------------------------- message builder

GenericMessageBuilder::GenericMessageBuilder(MessageConsumer& consumer, bool passTemplateId)
    : consumer_(consumer)
    , sequenceBuilder_(this)
    , groupBuilder_(this)
    , passTemplateId_(passTemplateId)
{}

GenericMessageBuilder::~GenericMessageBuilder() = default;

// The four log and error calls go to the consumer unchanged; the nested builders reach them
// through their parents.
bool GenericMessageBuilder::wantLog(LogLevel level)
{
    return consumer_.wantLog(level);
}
bool GenericMessageBuilder::logMessage(LogLevel level, const std::string& logMessage)
{
    return consumer_.logMessage(level, logMessage);
}
bool GenericMessageBuilder::reportDecodingError(const std::string& errorMessage)
{
    return consumer_.reportDecodingError(errorMessage);
}
bool GenericMessageBuilder::reportCommunicationError(const std::string& errorMessage)
{
    return consumer_.reportCommunicationError(errorMessage);
}

// Throws a UsageError when called outside startMessage to endMessage, so every message-level call
// made then fails instead of touching a missing message.
Messages::Message& GenericMessageBuilder::message() const
{
    if (!message_) {
        throw UsageError(CODING_ERROR, "GenericMessageBuilder: message not defined when needed.");
    }
    return *message_;
}

const std::string& GenericMessageBuilder::getApplicationType() const
{
    return message().getApplicationType();
}
const std::string& GenericMessageBuilder::getApplicationTypeNs() const
{
    return message().getApplicationTypeNs();
}

void GenericMessageBuilder::addField(const FieldIdentity& identity, const FieldCPtr& value)
{
    message().addField(identity, value);
}

ValueMessageBuilder& GenericMessageBuilder::startMessage(
    const std::string& applicationType, const std::string& applicationTypeNamespace, size_t size)
{
    // Clearing the target before releasing any earlier message keeps it from naming a set that may
    // be freed.
    setFieldTarget(nullptr);
    message_.reset();
    // A message never outlives its builder, so it names its type by the builder's copy, which
    // changes only when the type does (a template's type is often too long to copy cheaply).
    if (messageType_ != applicationType) {
        messageType_ = applicationType;
    }
    if (messageTypeNs_ != applicationTypeNamespace) {
        messageTypeNs_ = applicationTypeNamespace;
    }
    // size is passed to the set as its expected number of fields.
    message_ = FieldSet::create<Messages::Message>(size);
    message_->referApplicationType(messageType_, messageTypeNs_);
    // From here on, values delivered to this builder go straight into the message.
    setFieldTarget(message_.get());
    return *this;
}

bool GenericMessageBuilder::endMessage(template_id_t templateId, ValueMessageBuilder&)
{
    // Throws when no message was started, before the consumer is called.
    Messages::Message& finished = message();
    // passTemplateId_, fixed at construction, picks the overload; the consumer's result becomes
    // the return value.
    const bool result = passTemplateId_ ? consumer_.consumeMessage(templateId, finished)
                                        : consumer_.consumeMessage(finished);
    // Cleared before the release for the same reason as in startMessage, so the next message
    // starts from an empty state.
    setFieldTarget(nullptr);
    message_.reset();
    return result;
}

bool GenericMessageBuilder::ignoreMessage(ValueMessageBuilder&)
{
    return true;
}

// Only the length identity and length are used here; the sequence identity comes back in
// endSequence, where the finished sequence is stored under it.
ValueMessageBuilder& GenericMessageBuilder::startSequence(const FieldIdentity&, const std::string&, const std::string&,
    size_t, const FieldIdentity& lengthIdentity, size_t length)
{
    // The returned child receives the entry calls of this sequence.
    return GenericBuilderAccess::openSequence(sequenceBuilder_, lengthIdentity, length);
}

void GenericMessageBuilder::endSequence(const FieldIdentity& identity, ValueMessageBuilder&)
{
    // With no message open, this throws before the sequence check.
    Messages::Message& target = message();
    if (!GenericBuilderAccess::sequenceStarted(&sequenceBuilder_)) {
        throw UsageError(CODING_ERROR, "GenericMessageBuilder: ending an unstarted sequence");
    }
    target.addField(identity, GenericBuilderAccess::closeSequence(sequenceBuilder_));
}

// Entries belong to sequences, whose calls go to the sequence builder returned by startSequence,
// so this level always throws.
ValueMessageBuilder& GenericMessageBuilder::startSequenceEntry(const std::string&, const std::string&, size_t)
{
    throw UsageError(INTERNAL_ERROR, "GenericGroupBuilder: Attempt to add sequence entry to message");
}

void GenericMessageBuilder::endSequenceEntry(ValueMessageBuilder&)
{
    throw UsageError(INTERNAL_ERROR, "GenericGroupBuilder: Attempt to end sequence entry in a message");
}

ValueMessageBuilder& GenericMessageBuilder::startGroup(
    const FieldIdentity&, const std::string& type, const std::string& typeNs, size_t size)
{
    // The group's values go to groupBuilder_, returned here, until endGroup stores the group in
    // the message under its identity.
    return GenericBuilderAccess::openGroup(groupBuilder_, type, typeNs, size);
}

void GenericMessageBuilder::endGroup(const FieldIdentity& identity, ValueMessageBuilder&)
{
    Messages::Message& target = message();
    // Throws when no group is open in the child, and only after the message check above.
    if (!GenericBuilderAccess::groupStarted(&groupBuilder_)) {
        throw UsageError(CODING_ERROR, "GenericMessageBuilder: ending an unstarted group");
    }
    target.addField(identity, GenericBuilderAccess::closeGroup(groupBuilder_));
}

// ---------------------------------------------------------------- group builder

GenericGroupBuilder::GenericGroupBuilder(MessageBuilder* parent)
    : parent_(parent)
{}
GenericGroupBuilder::~GenericGroupBuilder() = default;

// The group builder passes log and error calls to its parent, which may be another nested builder;
// the chain ends at the message builder.
bool GenericGroupBuilder::wantLog(LogLevel level)
{
    return parent_->wantLog(level);
}
bool GenericGroupBuilder::logMessage(LogLevel level, const std::string& logMessage)
{
    return parent_->logMessage(level, logMessage);
}
bool GenericGroupBuilder::reportDecodingError(const std::string& errorMessage)
{
    return parent_->reportDecodingError(errorMessage);
}
bool GenericGroupBuilder::reportCommunicationError(const std::string& errorMessage)
{
    return parent_->reportCommunicationError(errorMessage);
}

// Throws while no group is open, which is the state before the first startGroup on this builder.
FieldSet& GenericGroupBuilder::group() const
{
    if (!group_) {
        throw UsageError(CODING_ERROR, "Generic Group Builder: group is undefined");
    }
    return *group_;
}

const std::string& GenericGroupBuilder::getApplicationType() const
{
    return group().getApplicationType();
}
const std::string& GenericGroupBuilder::getApplicationTypeNs() const
{
    return group().getApplicationTypeNs();
}
void GenericGroupBuilder::addField(const FieldIdentity& identity, const FieldCPtr& value)
{
    group().addField(identity, value);
}

// Message-level and sequence-entry calls cannot occur inside a group and always throw.
ValueMessageBuilder& GenericGroupBuilder::startMessage(const std::string&, const std::string&, size_t)
{
    throw UsageError(INTERNAL_ERROR, "GenericGroupBuilder: Attempt to start nested message");
}
bool GenericGroupBuilder::endMessage(template_id_t, ValueMessageBuilder&)
{
    throw UsageError(INTERNAL_ERROR, "GenericGroupBuilder: Attempt to end nested message");
}
bool GenericGroupBuilder::ignoreMessage(ValueMessageBuilder&)
{
    throw UsageError(INTERNAL_ERROR, "GenericGroupBuilder: Attempt to ignore nested message");
}
ValueMessageBuilder& GenericGroupBuilder::startSequenceEntry(const std::string&, const std::string&, size_t)
{
    throw UsageError(INTERNAL_ERROR, "GenericGroupBuilder: Start sequence operation applied to group.");
}
void GenericGroupBuilder::endSequenceEntry(ValueMessageBuilder&)
{
    throw UsageError(INTERNAL_ERROR, "GenericGroupBuilder: End sequence operation applied to group.");
}

ValueMessageBuilder& GenericGroupBuilder::startSequence(const FieldIdentity&, const std::string&, const std::string&,
    size_t, const FieldIdentity& lengthIdentity, size_t length)
{
    // The nested sequence builder has this group builder as parent and is created on the first
    // nested sequence.
    return GenericBuilderAccess::openSequence(
        GenericBuilderAccess::nested(nestedSequenceBuilder_, this), lengthIdentity, length);
}

void GenericGroupBuilder::endSequence(const FieldIdentity& identity, ValueMessageBuilder&)
{
    // Checked before group() here, so an unstarted nested sequence is reported even when this
    // builder holds no group.
    if (!GenericBuilderAccess::sequenceStarted(nestedSequenceBuilder_.get())) {
        throw UsageError(CODING_ERROR, "GenericGroupBuilder: ending an unstarted nested sequence");
    }
    FieldSet& target = group();
    target.addField(identity, GenericBuilderAccess::closeSequence(*nestedSequenceBuilder_));
}

ValueMessageBuilder& GenericGroupBuilder::startGroup(
    const FieldIdentity&, const std::string& type, const std::string& typeNs, size_t size)
{
    // Nested groups use their own builder, so a group inside a group does not disturb this one's
    // set.
    return GenericBuilderAccess::openGroup(GenericBuilderAccess::nested(nestedGroupBuilder_, this), type, typeNs, size);
}

void GenericGroupBuilder::endGroup(const FieldIdentity& identity, ValueMessageBuilder&)
{
    FieldSet& target = group();
    if (!GenericBuilderAccess::groupStarted(nestedGroupBuilder_.get())) {
        throw UsageError(CODING_ERROR, "GenericGroupBuilder: ending an unstarted nested group");
    }
    target.addField(identity, GenericBuilderAccess::closeGroup(*nestedGroupBuilder_));
}

// ---------------------------------------------------------------- sequence builder

GenericSequenceBuilder::GenericSequenceBuilder(MessageBuilder* parent)
    : parent_(parent)
{}
GenericSequenceBuilder::~GenericSequenceBuilder() = default;

bool GenericSequenceBuilder::wantLog(LogLevel level)
{
    return parent_->wantLog(level);
}
bool GenericSequenceBuilder::logMessage(LogLevel level, const std::string& logMessage)
{
    return parent_->logMessage(level, logMessage);
}
bool GenericSequenceBuilder::reportDecodingError(const std::string& errorMessage)
{
    return parent_->reportDecodingError(errorMessage);
}
bool GenericSequenceBuilder::reportCommunicationError(const std::string& errorMessage)
{
    return parent_->reportCommunicationError(errorMessage);
}

// The entry currently being filled; throws while none is open, for example before the first
// startSequenceEntry.
FieldSet& GenericSequenceBuilder::entry() const
{
    if (!fieldSet_) {
        throw UsageError(SEQUENCE_CALL_ERROR, "FieldSet not defined in Generic Sequence Builder.");
    }
    return *fieldSet_;
}

const std::string& GenericSequenceBuilder::getApplicationType() const
{
    return entry().getApplicationType();
}
const std::string& GenericSequenceBuilder::getApplicationTypeNs() const
{
    return entry().getApplicationTypeNs();
}
void GenericSequenceBuilder::addField(const FieldIdentity& identity, const FieldCPtr& value)
{
    entry().addField(identity, value);
}

// A sequence builder only takes entries and nested fields; the message calls always throw.
ValueMessageBuilder& GenericSequenceBuilder::startMessage(const std::string&, const std::string&, size_t)
{
    throw UsageError(INTERNAL_ERROR, "GenericSequenceBuilder: Attempt to start nested message");
}
bool GenericSequenceBuilder::endMessage(template_id_t, ValueMessageBuilder&)
{
    throw UsageError(INTERNAL_ERROR, "GenericSequenceBuilder: Attempt to end nested message");
}
bool GenericSequenceBuilder::ignoreMessage(ValueMessageBuilder&)
{
    throw UsageError(INTERNAL_ERROR, "GenericSequenceBuilder: Attempt to ignore nested message");
}

// Called once per entry: each call makes a new field set and points the fast path at it, and the
// same builder is reused for all entries of the sequence.
ValueMessageBuilder& GenericSequenceBuilder::startSequenceEntry(
    const std::string& type, const std::string& typeNs, size_t size)
{
    fieldSet_ = GenericBuilderAccess::newFieldSet(type, typeNs, size);
    setFieldTarget(fieldSet_.get());
    return *this;
}

void GenericSequenceBuilder::endSequenceEntry(ValueMessageBuilder&)
{
    // Called for its check only: throws when no entry is open.
    entry();
    // The entry needs an open sequence in this builder, set up by openSequence from the parent.
    if (!sequence_) {
        throw UsageError(SEQUENCE_CALL_ERROR, "GenericSequenceBuilder: sequence entry outside a sequence");
    }
    // The target is cleared before the set is handed to the sequence so that later values do not
    // land in a stored entry.
    setFieldTarget(nullptr);
    sequence_->addEntry(std::move(fieldSet_));
}

// Sequences nested inside an entry get their own child builder, so this builder's sequence and
// current entry stay as they are.
ValueMessageBuilder& GenericSequenceBuilder::startSequence(const FieldIdentity&, const std::string&, const std::string&,
    size_t, const FieldIdentity& lengthIdentity, size_t length)
{
    return GenericBuilderAccess::openSequence(
        GenericBuilderAccess::nested(nestedSequenceBuilder_, this), lengthIdentity, length);
}

void GenericSequenceBuilder::endSequence(const FieldIdentity& identity, ValueMessageBuilder&)
{
    if (!GenericBuilderAccess::sequenceStarted(nestedSequenceBuilder_.get())) {
        throw UsageError(INTERNAL_ERROR, "GenericSequenceBuilder: ending an unstarted nested sequence");
    }
    FieldSet& target = entry();
    target.addField(identity, GenericBuilderAccess::closeSequence(*nestedSequenceBuilder_));
}

ValueMessageBuilder& GenericSequenceBuilder::startGroup(
    const FieldIdentity&, const std::string& type, const std::string& typeNs, size_t size)
{
    return GenericBuilderAccess::openGroup(GenericBuilderAccess::nested(nestedGroupBuilder_, this), type, typeNs, size);
}

// Stores the finished nested group in the current entry; throws first when no entry is open, then
// when no nested group is open.
void GenericSequenceBuilder::endGroup(const FieldIdentity& identity, ValueMessageBuilder&)
{
    FieldSet& target = entry();
    if (!GenericBuilderAccess::groupStarted(nestedGroupBuilder_.get())) {
        throw UsageError(CODING_ERROR, "GenericSequenceBuilder: ending an unstarted nested group");
    }
    target.addField(identity, GenericBuilderAccess::closeGroup(*nestedGroupBuilder_));
}
} // namespace Codecs
} // namespace Fast
