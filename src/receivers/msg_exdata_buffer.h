#pragma once
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace receivers {

// Per-message queue of side-channel values (receive time, addresses, template id) that
// the input side fills and the output formatter prints and drains, all on one thread.
class MsgExDataBuffer
{
public:
    using value_t = std::variant<int64_t, std::string>;
    using exdata_t = std::pair<std::string, value_t>;

    void push_back(const std::string& key, int64_t value)
    {
        buffer_.emplace_back(key, value_t(std::in_place_index<0>, value));
    }
    void push_back(const std::string& key, const std::string& value)
    {
        buffer_.emplace_back(key, value_t(std::in_place_index<1>, value));
    }
    void push_front(const std::string& key, int64_t value)
    {
        buffer_.emplace_front(key, value_t(std::in_place_index<0>, value));
    }
    void push_front(const std::string& key, const std::string& value)
    {
        buffer_.emplace_front(key, value_t(std::in_place_index<1>, value));
    }

    // Front entry.
    const exdata_t& top() const
    {
        if (buffer_.empty()) {
            throw std::out_of_range("MsgExDataBuffer::top on an empty buffer");
        }
        return buffer_.front();
    }
    // Removes the front entry; does nothing on an empty buffer.
    void pop_front()
    {
        if (!buffer_.empty()) {
            buffer_.pop_front();
        }
    }
    size_t size() const { return buffer_.size(); }
    bool empty() const { return buffer_.empty(); }
    void clear() { buffer_.clear(); }

private:
    std::deque<exdata_t> buffer_;
};

} // namespace receivers
