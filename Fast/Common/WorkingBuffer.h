#pragma once
#include <cstddef>

#include "Fast/Common/Types.h"

namespace Fast {
// Growable byte array the decoder collects string bytes in, filled towards the back
// (forward mode) or towards the front (reverse mode). The codec reads the content
// directly: bytes buffer_[startPos_] up to buffer_[endPos_].
class WorkingBuffer
{
public:
    WorkingBuffer();
    ~WorkingBuffer();
    WorkingBuffer(const WorkingBuffer&) = delete;
    WorkingBuffer& operator=(const WorkingBuffer&) = delete;

    // Empties the buffer, selects the fill direction and makes room for capacity bytes.
    void clear(bool reverse, size_t capacity);
    // Adds a byte at the back (forward) or at the front (reverse).
    void push(uchar byte);
    // Drops the first content byte; UsageError when empty.
    void pop_front();

    size_t size() const { return endPos_ - startPos_; }
    bool empty() const { return startPos_ == endPos_; }
    const uchar* begin() const { return buffer_ + startPos_; }
    const uchar* end() const { return buffer_ + endPos_; }

    bool reverse_;
    size_t capacity_;
    size_t startPos_;
    size_t endPos_;
    uchar* buffer_;

private:
    void grow();
};
} // namespace Fast
