/*
 * Keeps a byte array whose content lies between startPos_ and endPos_. clear sets the fill
 * direction and a minimum size, and push grows the array once the filling end reaches its edge.
 */
#include "Fast/Common/WorkingBuffer.h"

#include <cstring>

#include "Fast/Common/Exceptions.h"

namespace Fast {
namespace {
constexpr size_t INITIAL_CAPACITY = 20;
}

WorkingBuffer::WorkingBuffer()
    : reverse_(false)
    , capacity_(INITIAL_CAPACITY)
    , startPos_(0)
    , endPos_(0)
    , buffer_(new uchar[INITIAL_CAPACITY])
{}

WorkingBuffer::~WorkingBuffer()
{
    delete[] buffer_;
}

void WorkingBuffer::clear(bool reverse, size_t capacity)
{
    reverse_ = reverse;
    if (capacity_ < capacity) {
        uchar* replacement = new uchar[capacity];
        delete[] buffer_;
        buffer_ = replacement;
        capacity_ = capacity;
    }
    // In reverse mode both ends start at capacity_, so pushes fill downward toward index 0.
    startPos_ = endPos_ = reverse_ ? capacity_ : 0;
}

void WorkingBuffer::grow()
{
    // Grows by half, for example from 20 to 30. The zero check matters because a capacity of 0
    // would stay 0.
    size_t newCapacity = capacity_ * 3 / 2;
    if (newCapacity == 0) {
        newCapacity = INITIAL_CAPACITY;
    }
    uchar* grown = new uchar[newCapacity];
    if (reverse_) {
        // In reverse mode the old bytes move to the top of the new array, keeping the content at
        // its end. From 20 to 30, both positions move up by 10.
        const size_t shift = newCapacity - capacity_;
        std::memcpy(grown + shift, buffer_, capacity_);
        startPos_ += shift;
        endPos_ += shift;
    } else {
        std::memcpy(grown, buffer_, capacity_);
    }
    delete[] buffer_;
    buffer_ = grown;
    capacity_ = newCapacity;
}

void WorkingBuffer::push(uchar byte)
{
    if (reverse_) {
        if (startPos_ == 0) {
            grow();
        }
        buffer_[--startPos_] = byte;
    } else {
        if (endPos_ >= capacity_) {
            grow();
        }
        buffer_[endPos_++] = byte;
    }
}

void WorkingBuffer::pop_front()
{
    if (startPos_ >= endPos_) {
        throw UsageError("Coding error", "WorkingBuffer: pop_front on empty WorkingBuffer.");
    }
    ++startPos_;
}
} // namespace Fast
