#pragma once
#include <chrono>
#include <fstream>
#include <ostream>
#include <string>

namespace receivers {

// A file buffer that takes every piece written, however large, into its block: the plain
// file buffer writes a piece of 1 KiB or more straight to the file, a system call per
// record. The block goes out when it is full, on sync and at close.
class BlockFileBuf : public std::filebuf
{
public:
    // Opens name for writing, truncating it; false when it cannot be opened.
    bool OpenTruncated(const std::string& name)
    {
        pubsetbuf(block_, sizeof(block_));
        return open(name, std::ios::out | std::ios::trunc | std::ios::binary) != nullptr;
    }

protected:
    // Only pieces of a whole block or more (a formatter's block of records) go straight to
    // the file, since copying them gains nothing.
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (n >= static_cast<std::streamsize>(kBlockBytes)) {
            return std::filebuf::xsputn(s, n);
        }
        return std::streambuf::xsputn(s, n);
    }
    // Writes out what the block holds.
    int WriteOut() { return std::filebuf::sync(); }

private:
    static constexpr size_t kBlockBytes = 1 << 16;
    char block_[kBlockBytes];
};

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
        if (!buf_.OpenTruncated(name)) {
            setstate(std::ios::failbit);
            return false;
        }
        clear();
        return true;
    }
    bool is_open() const { return buf_.is_open(); }

private:
    class Buf : public BlockFileBuf
    {
    protected:
        int sync() override
        {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastSync_ < kFlushInterval) {
                return 0;
            }
            lastSync_ = now;
            return WriteOut();
        }

    private:
        std::chrono::steady_clock::time_point lastSync_ = std::chrono::steady_clock::now();
    };

    Buf buf_;
};

} // namespace receivers
