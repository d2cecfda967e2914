/*
 * Receives the decoder's calls for one group at a time and collects its values into a field set
 * that the enclosing builder opens and later takes back as a group field. Values go straight into
 * that set, and nested groups and sequences go to child builders made on first use. Log and error
 * calls are passed up to the parent builder, so they reach the consumer through the chain of
 * parents.
 */
#pragma once
#include <memory>

#include "Fast/Messages/FieldSet.h"
#include "Fast/Messages/MessageBuilder.h"

namespace Fast {
namespace Codecs {
class GenericSequenceBuilder;
struct GenericBuilderAccess;

// Builds the field set of one group; nested groups and sequences get their own
// builders, created once and reused.
class GenericGroupBuilder : public Messages::MessageBuilder
{
public:
    // The parent is not owned; it must outlive this builder and receives every log and error call.
    explicit GenericGroupBuilder(Messages::MessageBuilder* parent);
    ~GenericGroupBuilder() override;
    GenericGroupBuilder(const GenericGroupBuilder&) = delete;
    GenericGroupBuilder& operator=(const GenericGroupBuilder&) = delete;

    bool wantLog(LogLevel level) override;
    bool logMessage(LogLevel level, const std::string& logMessage) override;
    bool reportDecodingError(const std::string& errorMessage) override;
    bool reportCommunicationError(const std::string& errorMessage) override;

    const std::string& getApplicationType() const override;
    const std::string& getApplicationTypeNs() const override;

    // The message and sequence-entry calls here always throw a UsageError, since a group holds
    // neither.
    Messages::ValueMessageBuilder& startMessage(
        const std::string& applicationType, const std::string& applicationTypeNamespace, size_t size) override;
    bool endMessage(template_id_t templateId, Messages::ValueMessageBuilder& messageBuilder) override;
    bool ignoreMessage(Messages::ValueMessageBuilder& messageBuilder) override;
    Messages::ValueMessageBuilder& startSequence(const Messages::FieldIdentity& identity,
        const std::string& applicationType, const std::string& applicationTypeNamespace, size_t fieldCount,
        const Messages::FieldIdentity& lengthIdentity, size_t length) override;
    void endSequence(const Messages::FieldIdentity& identity, Messages::ValueMessageBuilder& sequenceBuilder) override;
    Messages::ValueMessageBuilder& startSequenceEntry(
        const std::string& applicationType, const std::string& applicationTypeNamespace, size_t size) override;
    void endSequenceEntry(Messages::ValueMessageBuilder& entryBuilder) override;
    Messages::ValueMessageBuilder& startGroup(const Messages::FieldIdentity& identity,
        const std::string& applicationType, const std::string& applicationTypeNamespace, size_t size) override;
    void endGroup(const Messages::FieldIdentity& identity, Messages::ValueMessageBuilder& groupBuilder) override;
    void addField(const Messages::FieldIdentity& identity, const Messages::FieldCPtr& value) override;

private:
    // GenericBuilderAccess sets and takes group_ directly when the enclosing builder opens or
    // closes this group.
    friend struct GenericBuilderAccess;

    Messages::FieldSet& group() const;

    Messages::MessageBuilder* parent_;
    // Null between groups; group() then throws.
    Messages::FieldSetPtr group_;
    // Made by the first nested startSequence and reused for each sequence in this group.
    std::unique_ptr<GenericSequenceBuilder> nestedSequenceBuilder_;
    std::unique_ptr<GenericGroupBuilder> nestedGroupBuilder_;
};
} // namespace Codecs
} // namespace Fast
