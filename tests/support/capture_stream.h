#pragma once
// Collects what is written to a standard stream (std::cout, std::cerr) while it lives.
#include <ostream>
#include <sstream>
#include <string>

namespace testfast {

class CaptureStream
{
public:
    explicit CaptureStream(std::ostream& stream)
        : stream_(stream)
        , old_(stream.rdbuf(buffer_.rdbuf()))
    {}
    ~CaptureStream() { stream_.rdbuf(old_); }
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    std::string str() const { return buffer_.str(); }

private:
    std::ostream& stream_;
    std::ostringstream buffer_;
    std::streambuf* old_;
};

} // namespace testfast
