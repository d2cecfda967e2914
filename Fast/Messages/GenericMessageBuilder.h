/*
 * Declares the top-level builder that the decoder drives from startMessage to endMessage. It fills
 * one message at a time and keeps one sequence builder and one group builder for the fields
 * directly under the message. On endMessage it passes the finished message to the consumer and
 * releases it. Logging and errors from any depth arrive here through the parents of the nested
 * builders and go to the consumer unchanged.
 */
#pragma once
#include "Fast/Messages/GenericGroupBuilder.h"
#include "Fast/Messages/GenericSequenceBuilder.h"
#include "Fast/Messages/Message.h"
#include "Fast/Messages/MessageBuilder.h"
#include "Fast/Messages/MessageConsumer.h"

namespace Fast {
namespace Codecs {
// Assembles whole messages from the decoder's calls and hands each, with its template
// id, to the consumer; also the path of every log request to that consumer.
class GenericMessageBuilder : public Messages::MessageBuilder
{
public:
    // With passTemplateId false, endMessage calls the consumer's overload without the template id.
    GenericMessageBuilder(MessageConsumer& consumer, bool passTemplateId = true);
    ~GenericMessageBuilder() override;
    GenericMessageBuilder(const GenericMessageBuilder&) = delete;
    GenericMessageBuilder& operator=(const GenericMessageBuilder&) = delete;

    bool wantLog(LogLevel level) override;
    bool logMessage(LogLevel level, const std::string& logMessage) override;
    bool reportDecodingError(const std::string& errorMessage) override;
    bool reportCommunicationError(const std::string& errorMessage) override;

    const std::string& getApplicationType() const override;
    const std::string& getApplicationTypeNs() const override;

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
    Messages::Message& message() const;

    // Not owned; the consumer must outlive the builder.
    MessageConsumer& consumer_;
    // The application type of the latest message, which the message refers to.
    std::string messageType_;
    std::string messageTypeNs_;
    // Set by startMessage and released by endMessage; while it is null, message() throws.
    Messages::MessagePtr message_;
    // Both children are built with this builder as parent and are reused for every direct sequence
    // or group of every message.
    GenericSequenceBuilder sequenceBuilder_;
    GenericGroupBuilder groupBuilder_;
    bool passTemplateId_;
};
} // namespace Codecs
} // namespace Fast
