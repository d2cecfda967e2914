#pragma once
#include <cstddef>
#include <string>

namespace Fast {
namespace Codecs {

// Byte source of every decoding step: hands out bytes one at a time from runs that a
// concrete source (an assembler) supplies on demand.
class DataSource
{
public:
    DataSource() = default;
    virtual ~DataSource() = default;
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    virtual int messageAvailable();
    virtual int bytesAvailable();
    virtual void beginMessage() {}
    // Called before each field only for a source that asks for field names (a call per field
    // of every message is too dear for the sources that ignore them, which all do here).
    virtual void beginField(const std::string& /*name*/) {}
    bool wantsFieldNames() const { return wantsFieldNames_; }

    // Stores the next run (at least one byte) and returns true, or returns false at end of data.
    virtual bool getBuffer(const unsigned char*& buffer, size_t& size) = 0;

    bool getByte(unsigned char& value)
    {
        if (sourcePosition_ < sourceSize_) {
            value = sourceBuffer_[sourcePosition_++];
            return true;
        }
        return refill(value);
    }

    // Unread bytes of the current run, without asking for the next one; readers that can
    // take a whole value from the run at once use these and then skip what they took.
    size_t bytesInRun() const { return sourceSize_ - sourcePosition_; }
    const unsigned char* runData() const { return sourceBuffer_ + sourcePosition_; }
    void skip(size_t count) { sourcePosition_ += count; }

protected:
    // A source that overrides beginField asks for the calls here.
    void askForFieldNames(bool ask) { wantsFieldNames_ = ask; }

    const unsigned char* sourceBuffer_ = nullptr;
    size_t sourceSize_ = 0;
    size_t sourcePosition_ = 0;

private:
    bool refill(unsigned char& value);

    bool wantsFieldNames_ = false;
};

} // namespace Codecs
} // namespace Fast
