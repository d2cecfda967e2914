#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace receivers {

// Per-message queue of side-channel values (receive time, addresses, template id) that
// the input side fills and the output formatter prints and drains, all on one thread.
class MsgExDataBuffer
{
public:
    using value_t = std::variant<int64_t, std::string>;
    using exdata_t = std::pair<std::string, value_t>;

    MsgExDataBuffer() { slots_.resize(kFrontRoom); }

    void push_back(const std::string& key, int64_t value) { assign(backSlot(), key, value); }
    void push_back(const std::string& key, const std::string& value) { assign(backSlot(), key, value); }
    void push_front(const std::string& key, int64_t value) { assign(frontSlot(), key, value); }
    void push_front(const std::string& key, const std::string& value) { assign(frontSlot(), key, value); }

    // Front entry.
    const exdata_t& top() const
    {
        if (begin_ == end_) {
            throw std::out_of_range("MsgExDataBuffer::top on an empty buffer");
        }
        return slots_[begin_];
    }
    // Removes the front entry; does nothing on an empty buffer.
    void pop_front()
    {
        if (begin_ != end_ && ++begin_ == end_) {
            clear();
        }
    }
    size_t size() const { return end_ - begin_; }
    bool empty() const { return begin_ == end_; }
    void clear() { begin_ = end_ = kFrontRoom; }

private:
    // Every message fills and drains the queue, so the entries stay in place as slots whose
    // keys and texts keep their storage: a key or value of the same length as last time is
    // copied, not allocated. Front pushes fill the room kept before the first entry.
    static constexpr size_t kFrontRoom = 8;

    static void assign(exdata_t& slot, const std::string& key, int64_t value)
    {
        slot.first = key;
        slot.second.emplace<0>(value);
    }
    static void assign(exdata_t& slot, const std::string& key, const std::string& value)
    {
        slot.first = key;
        if (std::string* text = std::get_if<1>(&slot.second)) {
            text->assign(value);
        } else {
            slot.second.emplace<1>(value);
        }
    }
    exdata_t& backSlot()
    {
        if (end_ == slots_.size()) {
            slots_.emplace_back();
        }
        return slots_[end_++];
    }
    exdata_t& frontSlot()
    {
        if (begin_ == 0) {
            // the room is used up: make the same room again in front of the entries
            slots_.insert(slots_.begin(), kFrontRoom, exdata_t());
            begin_ += kFrontRoom;
            end_ += kFrontRoom;
        }
        return slots_[--begin_];
    }

    std::vector<exdata_t> slots_;
    size_t begin_ = kFrontRoom;
    size_t end_ = kFrontRoom;
};

} // namespace receivers
