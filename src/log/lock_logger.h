#pragma once
// Output streams shared between threads: the caller holds the lock for a whole line.
#include "Fast/Common/StandardError.h"

#include <iostream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace Log {

enum Type {
    Info = 0,
    Error = 1,
};

// An output stream paired with a mutex; never locks by itself.
class LockWriter
{
public:
    explicit LockWriter(std::ostream& writer)
        : writer_(writer)
    {}

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

    template <typename T>
    LockWriter& operator<<(const T& value)
    {
        writer_ << value;
        return *this;
    }

    LockWriter& operator<<(std::ostream& (*manipulator)(std::ostream&))
    {
        manipulator(writer_);
        return *this;
    }

protected:
    std::ostream& writer_;

private:
    std::mutex mutex_;
};

// The process logger: Info lines go to its stream, Error lines to standard error and, with
// the repeat-error flag, also to its stream.
//
// Each line is gathered while the caller holds the logger's lock and goes out whole at its
// line end (or when the lock is released) under the standard-error lock, which the FAST
// library takes as well: lines of loggers over standard error and the library's own never
// cut into each other. Lock order: the logger's mutex, then the standard-error lock.
class LockLogger : public LockWriter
{
public:
    LockLogger(std::ostream& writer, bool repeatError)
        : LockWriter(writer)
        , repeatError_(repeatError)
    {}

    void SetRepeatErrorFlag(bool repeatError) { repeatError_ = repeatError; }

    // The caller's line ends here at the latest.
    void unlock()
    {
        WriteOut();
        LockWriter::unlock();
    }

    LockLogger& operator<<(Type type)
    {
        if (type != type_) {
            WriteOut();
        }
        type_ = type;
        return *this;
    }

    template <typename T>
    LockLogger& operator<<(const T& value)
    {
        line_ << value;
        return *this;
    }

    LockLogger& operator<<(std::ostream& (*manipulator)(std::ostream&))
    {
        manipulator(line_);
        WriteOut();
        return *this;
    }

private:
    // Allocates nothing: it also runs from unlock, where nothing may throw.
    void WriteOut()
    {
        const std::string_view text = line_.view();
        // A line that outgrew the memory left holds what fitted: it is ended here, and the
        // stream made good again, or every later line would be lost too.
        const bool cut = line_.fail();
        line_.clear();
        if (text.empty()) {
            return;
        }
        {
            std::lock_guard lock(Fast::Common::standardErrorMutex());
            const auto write = [&](std::ostream& out) {
                Fast::Common::writeWhole(out, text);
                if (cut) {
                    Fast::Common::writeWhole(out, "\n");
                }
            };
            if (type_ == Error) {
                write(std::cerr);
            }
            if (type_ == Info || repeatError_) {
                write(writer_);
            }
        }
        line_.str(std::string());
    }

    Type type_ = Info;
    bool repeatError_;
    // the caller's line so far; its number format carries over, as on a stream
    std::ostringstream line_;
};

} // namespace Log
