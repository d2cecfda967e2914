#pragma once
#include <chrono>
#include <fstream>
#include <ostream>
#include <string>

namespace receivers {

// Output file of a decoded recording. The formatters flush after every record so that a
// live feed's file is current; a recording is decoded far faster than any feed runs, and a
// system call per message would cost more than its decoding. Here a flush reaches the file
// only when the last one is at least kFlushInterval old; the rest is written in large
// blocks, and everything when the file is closed.
class FileOutput : public std::ostream
{
public:
    static constexpr std::chrono::milliseconds kFlushInterval { 100 };

    FileOutput()
        : std::ostream(nullptr)
    {
        init(&buf_);
    }
    ~FileOutput() override { buf_.close(); }

    // Opens name for writing, truncating it; false when it cannot be opened.
    bool open(const std::string& name)
    {
        buf_.pubsetbuf(block_, sizeof(block_));
        if (buf_.open(name, std::ios::out | std::ios::trunc | std::ios::binary) == nullptr) {
            setstate(std::ios::failbit);
            return false;
        }
        clear();
        return true;
    }
    bool is_open() const { return buf_.is_open(); }

private:
    class Buf : public std::filebuf
    {
    protected:
        // The file buffer writes a piece of 1 KiB or more straight to the file; every record
        // goes through the block instead, and only pieces of a whole block or more (a
        // formatter's block of records) go straight, since copying them gains nothing.
        std::streamsize xsputn(const char* s, std::streamsize n) override
        {
            if (n >= static_cast<std::streamsize>(kBlockBytes)) {
                return std::filebuf::xsputn(s, n);
            }
            return std::streambuf::xsputn(s, n);
        }

        int sync() override
        {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastSync_ < kFlushInterval) {
                return 0;
            }
            lastSync_ = now;
            return std::filebuf::sync();
        }

    private:
        std::chrono::steady_clock::time_point lastSync_ = std::chrono::steady_clock::now();
    };

    static constexpr size_t kBlockBytes = 1 << 16;
    char block_[kBlockBytes];
    Buf buf_;
};

} // namespace receivers
