#pragma once
#include <boost/thread/condition_variable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Fast {
namespace Communication {

// A receive buffer that can sit in one queue at a time, linked through itself.
class LinkedBuffer
{
public:
    explicit LinkedBuffer(size_t capacity)
        : buffer_(capacity != 0 ? new unsigned char[capacity] : nullptr)
        , capacity_(capacity)
    {}
    // Points at bytes it does not own.
    LinkedBuffer(unsigned char* bytes, size_t used)
        : buffer_(bytes)
        , capacity_(0)
        , used_(used)
    {}
    ~LinkedBuffer()
    {
        if (capacity_ != 0) {
            delete[] buffer_;
        }
    }
    LinkedBuffer(const LinkedBuffer&) = delete;
    LinkedBuffer& operator=(const LinkedBuffer&) = delete;

    unsigned char* get() { return buffer_; }
    const unsigned char* get() const { return buffer_; }
    size_t capacity() const { return capacity_; }
    size_t used() const { return used_; }
    void setUsed(size_t used) { used_ = used; }
    LinkedBuffer* link() const { return link_; }
    void link(LinkedBuffer* next) { link_ = next; }
    void* extra() const { return extra_; }
    void extra(void* extra) { extra_ = extra; }
    uint32_t flags() const { return flags_; }
    void flags(uint32_t flags) { flags_ = flags; }

private:
    LinkedBuffer* link_ = nullptr;
    unsigned char* buffer_;
    size_t capacity_;
    size_t used_ = 0;
    void* extra_ = nullptr;
    uint32_t flags_ = 0;
};

// Singly linked FIFO of buffers threaded through their links; owns none of them.
class BufferQueue
{
public:
    BufferQueue()
        : head_(0)
        , tail_(&head_)
    {}
    BufferQueue(const BufferQueue&) = delete;
    BufferQueue& operator=(const BufferQueue&) = delete;

    void push(LinkedBuffer* buffer)
    {
        buffer->link(nullptr);
        tail_->link(buffer);
        tail_ = buffer;
    }
    // Appends all of other, leaving it empty.
    void push(BufferQueue& other)
    {
        if (other.isEmpty()) {
            return;
        }
        tail_->link(other.head_.link());
        tail_ = other.tail_;
        other.head_.link(nullptr);
        other.tail_ = &other.head_;
    }
    LinkedBuffer* pop()
    {
        LinkedBuffer* first = head_.link();
        if (first != nullptr) {
            head_.link(first->link());
            if (tail_ == first) {
                tail_ = &head_;
            }
            first->link(nullptr);
        }
        return first;
    }
    bool isEmpty() const { return head_.link() == nullptr; }
    LinkedBuffer* peek() const { return head_.link(); }

private:
    LinkedBuffer head_;
    LinkedBuffer* tail_;
};

using BufferCollection = BufferQueue;

// Filled buffers waiting for the one thread that services them; guarded by the receiver's
// mutex except outgoing_, which only the servicing thread touches.
class SingleServerBufferQueue
{
public:
    // Appends a filled buffer and wakes a waiting servicer.
    void push(LinkedBuffer* buffer)
    {
        incoming_.push(buffer);
        condition_.notify_all();
    }
    // Starts servicing when nobody is; true when there is something to service.
    bool startService()
    {
        if (busy_) {
            return false;
        }
        outgoing_.push(incoming_);
        busy_ = !outgoing_.isEmpty();
        return busy_;
    }
    // Moves what arrived meanwhile to the servicer; keeps busy only with something to do.
    bool refresh()
    {
        outgoing_.push(incoming_);
        busy_ = !outgoing_.isEmpty();
        return busy_;
    }

    BufferQueue incoming_;
    BufferQueue outgoing_;
    boost::condition_variable condition_;
    bool busy_ = false;
};

} // namespace Communication
} // namespace Fast
