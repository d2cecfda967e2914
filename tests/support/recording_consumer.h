/*
 * Gives tests a decoder endpoint that keeps everything as strings. parseTemplates turns template
 * XML text into a registry. RecordingConsumer appends each decoded message, error report and log
 * line to its public vectors, which the test compares afterwards.
 */
#pragma once
// Test-only end of a decoding pipeline: parses templates from text and records every decoded
// message (in the library's text layout, behind its template id) and every error report.
#include "Fast/Codecs/XMLTemplateParser.h"
#include "Fast/Messages/MessageConsumer.h"
#include "Fast/Messages/MessageFormatter.h"

#include <sstream>
#include <string>
#include <vector>

namespace testfast {

inline Fast::Codecs::TemplateRegistryPtr parseTemplates(const std::string& xml)
{
    std::istringstream in(xml);
    Fast::Codecs::XMLTemplateParser parser;
    return parser.parse(in);
}

class RecordingConsumer : public Fast::Codecs::MessageConsumer
{
public:
    explicit RecordingConsumer(bool acceptErrors = false, Fast::Common::Logger::LogLevel wanted = 2)
        : acceptErrors_(acceptErrors)
        , wanted_(wanted)
    {}

    // Log lines at or below the chosen level are asked for; with the default 2, that means levels
    // 0, 1 and 2.
    bool wantLog(LogLevel level) override { return level <= wanted_; }
    bool logMessage(LogLevel level, const std::string& text) override
    {
        // Stored as level, colon, text: for example "1:text" for a level-1 line.
        logs.push_back(std::to_string(level) + ":" + text);
        return true;
    }
    bool reportDecodingError(const std::string& text) override
    {
        errors.push_back(text);
        // Both kinds of error report are recorded, then acceptErrors_ is handed back to the
        // caller; it is false unless the constructor was told otherwise.
        return acceptErrors_;
    }
    bool reportCommunicationError(const std::string& text) override
    {
        errors.push_back("communication: " + text);
        return acceptErrors_;
    }
    // A message delivered without a template id is recorded under id 0.
    bool consumeMessage(Fast::Messages::Message& message) override { return consumeMessage(0, message); }
    bool consumeMessage(Fast::template_id_t templateId, Fast::Messages::Message& message) override
    {
        std::ostringstream out;
        out << templateId << ": ";
        Fast::Messages::MessageFormatter(out).formatMessage(message);
        std::string text = out.str();
        // Trailing newlines and spaces left by the formatter are dropped so that tests can compare
        // whole lines.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        messages.push_back(text);
        return true;
    }
    void decodingStarted() override {}
    void decodingStopped() override {}

    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::vector<std::string> logs;

private:
    bool acceptErrors_;
    LogLevel wanted_;
};

} // namespace testfast
