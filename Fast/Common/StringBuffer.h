#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "Fast/Common/Types.h"

namespace Fast {
// Byte string holding short values inline and longer ones on the heap; always
// NUL-terminated, grows geometrically and never shrinks.
template <size_t INTERNAL_CAPACITY>
class StringBufferT
{
public:
    StringBufferT() { internalBuffer_[0] = 0; }
    StringBufferT(const uchar* data, size_t length)
    {
        if (length <= INTERNAL_CAPACITY) {
            copyBytes(internalBuffer_, data, length);
            internalBuffer_[length] = 0;
            size_ = length;
        } else {
            internalBuffer_[0] = 0;
            assign(data, length);
        }
    }
    StringBufferT(const StringBufferT& other)
        : StringBufferT()
    {
        assign(other.data(), other.size_);
    }
    StringBufferT& operator=(const StringBufferT& other)
    {
        if (this != &other) {
            assign(other.data(), other.size_);
        }
        return *this;
    }
    ~StringBufferT() { delete[] heapBuffer_; }

    // Replaces the content with length bytes from data (data may point into this buffer).
    void assign(const uchar* data, size_t length)
    {
        if (capacity_ < length) {
            const size_t newCapacity = capacity_ * 2 > length ? capacity_ * 2 : length;
            uchar* grown = new uchar[newCapacity + 1];
            std::memcpy(grown, data, length);
            grown[length] = 0;
            delete[] heapBuffer_;
            heapBuffer_ = grown;
            capacity_ = newCapacity;
        } else {
            uchar* target = buffer();
            if (length <= 16 && (data + length <= target || data >= target + length)) {
                copyBytes(target, data, length);
            } else if (length != 0) {
                std::memmove(target, data, length);
            }
            target[length] = 0;
        }
        size_ = length;
    }

    // assign for at most 16 bytes that do not overlap the content, while it is held inline.
    void assignShort(const uchar* data, size_t length)
    {
        copyBytes(internalBuffer_, data, length);
        internalBuffer_[length] = 0;
        size_ = length;
    }

    // Copies length bytes between buffers that do not overlap. Most values are a few bytes
    // long: they are moved in at most two overlapping loads and stores instead of a call.
    static void copyBytes(uchar* target, const uchar* source, size_t length)
    {
        if (length >= 8) {
            if (length > 16) {
                std::memcpy(target, source, length);
                return;
            }
            copyEnds<uint64_t>(target, source, length);
        } else if (length >= 4) {
            copyEnds<uint32_t>(target, source, length);
        } else if (length != 0) {
            target[0] = source[0];
            target[length / 2] = source[length / 2];
            target[length - 1] = source[length - 1];
        }
    }

    size_t size() const { return size_; }
    // Whether the content lives on the heap (beyond the inline capacity).
    bool onHeap() const { return heapBuffer_ != nullptr; }
    // Content length that fits without growing.
    size_t capacity() const { return capacity_; }
    const uchar* data() const { return heapBuffer_ != nullptr ? heapBuffer_ : internalBuffer_; }
    const char* c_str() const { return reinterpret_cast<const char*>(data()); }

    // The byte at index; index size() gives the terminating NUL.
    uchar operator[](size_t index) const
    {
        if (index > size_) {
            throw std::range_error("String access out of range.");
        }
        return data()[index];
    }

private:
    // The first and the last word of length bytes (from one to two words), moved as two
    // overlapping words.
    template <typename Word>
    static void copyEnds(uchar* target, const uchar* source, size_t length)
    {
        Word head;
        Word tail;
        std::memcpy(&head, source, sizeof(Word));
        std::memcpy(&tail, source + length - sizeof(Word), sizeof(Word));
        std::memcpy(target, &head, sizeof(Word));
        std::memcpy(target + length - sizeof(Word), &tail, sizeof(Word));
    }

    uchar* buffer() { return heapBuffer_ != nullptr ? heapBuffer_ : internalBuffer_; }

    uchar internalBuffer_[INTERNAL_CAPACITY + 1];
    uchar* heapBuffer_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = INTERNAL_CAPACITY;
};

typedef StringBufferT<48> StringBuffer;
} // namespace Fast
