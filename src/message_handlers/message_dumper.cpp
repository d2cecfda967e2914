#include "src/message_handlers/message_dumper.h"

// GCC 12 reports a false -Wrestrict inside Boost's gzip header (its trailer writer inlined
// into std::string); nothing of this file is concerned.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
#include <boost/iostreams/filter/gzip.hpp>

#include <mutex>
#include <stdexcept>

MessageDumper::MessageDumper(
    const std::string& dumpName, std::shared_ptr<MessageCounter> msgCounter, bool isGzip, Log::LockLogger& logger)
    : isGzip_(isGzip)
    , msgCounter_(std::move(msgCounter))
    , path_(dumpName)
    , logger_(logger)
{
    path_ += isGzip_ ? ".gz" : ".dump";
    of_.open(path_, std::ios::out | std::ios::binary | std::ios::trunc);
    // Every datagram of the run would be lost without a word.
    if (!of_.is_open()) {
        throw std::invalid_argument("Can't open file: " + path_);
    }
    if (isGzip_) {
        filteringOut_.push(boost::iostreams::gzip_compressor(boost::iostreams::gzip_params(), 4096));
        filteringOut_.push(of_);
    }
}

MessageDumper::~MessageDumper()
{
    try {
        // The chain must be closed, not only destroyed: closing is what makes the compressor
        // write its last block and the gzip trailer.
        if (isGzip_) {
            filteringOut_.reset();
        }
        of_.close();
        if (!of_) {
            ReportWriteFailure();
        }
    } catch (...) {
        // a destructor must not throw; the file is as complete as the system let it be
    }
}

void MessageDumper::OnMessage(const char* data, uint64_t size)
{
    msgCounter_->Count();
    if (isGzip_) {
        filteringOut_.write(data, static_cast<std::streamsize>(size));
    } else {
        of_.write(data, static_cast<std::streamsize>(size));
    }
    if (!of_ || (isGzip_ && !filteringOut_)) {
        ReportWriteFailure();
    }
}

void MessageDumper::ReportWriteFailure()
{
    if (!writeFailed_) {
        writeFailed_ = true;
        std::lock_guard<Log::LockLogger> lock(logger_);
        logger_ << Log::Error << "Can't write file: " << path_ << std::endl;
    }
}
