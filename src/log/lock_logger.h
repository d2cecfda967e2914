#pragma once
// Output streams shared between threads: the caller holds the lock for a whole line.
#include <iostream>
#include <mutex>
#include <ostream>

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
class LockLogger : public LockWriter
{
public:
    LockLogger(std::ostream& writer, bool repeatError)
        : LockWriter(writer)
        , repeatError_(repeatError)
    {}

    void SetRepeatErrorFlag(bool repeatError) { repeatError_ = repeatError; }

    LockLogger& operator<<(Type type)
    {
        type_ = type;
        return *this;
    }

    template <typename T>
    LockLogger& operator<<(const T& value)
    {
        if (type_ == Error) {
            std::cerr << value;
            if (repeatError_) {
                writer_ << value;
            }
        } else {
            writer_ << value;
        }
        return *this;
    }

    LockLogger& operator<<(std::ostream& (*manipulator)(std::ostream&))
    {
        if (type_ == Error) {
            manipulator(std::cerr);
            if (repeatError_) {
                manipulator(writer_);
            }
        } else {
            manipulator(writer_);
        }
        return *this;
    }

private:
    Type type_ = Info;
    bool repeatError_;
};

} // namespace Log
