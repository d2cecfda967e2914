#pragma once
#include <cstdint>
#include <cstring>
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

    // Equal texts, compared without a library call when they are short: the keys of the
    // entries are, and they come again with every message.
    static bool SameText(const std::string& a, const std::string& b)
    {
        const size_t size = a.size();
        if (size != b.size()) {
            return false;
        }
        const char* x = a.data();
        const char* y = b.data();
        if (size >= 8 && size <= 16) {
            return Word8(x) == Word8(y) && Word8(x + size - 8) == Word8(y + size - 8);
        }
        if (size >= 4 && size < 8) {
            return Word4(x) == Word4(y) && Word4(x + size - 4) == Word4(y + size - 4);
        }
        if (size < 4) {
            return size == 0 || (x[0] == y[0] && x[size / 2] == y[size / 2] && x[size - 1] == y[size - 1]);
        }
        return a == b;
    }
    bool empty() const { return begin_ == end_; }
    void clear() { begin_ = end_ = kFrontRoom; }

private:
    // Every message fills and drains the queue, so the entries stay in place as slots whose
    // keys and texts keep their storage: a key or value of the same length as last time is
    // copied, not allocated. Front pushes fill the room kept before the first entry.
    static constexpr size_t kFrontRoom = 8;

    static uint64_t Word8(const char* p)
    {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }
    static uint32_t Word4(const char* p)
    {
        uint32_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }
    static void assignKey(std::string& slotKey, const std::string& key)
    {
        if (!SameText(slotKey, key)) {
            replaceKey(slotKey, key);
        }
    }
    [[gnu::noinline]] static void replaceKey(std::string& slotKey, const std::string& key) { slotKey = key; }
    static void assign(exdata_t& slot, const std::string& key, int64_t value)
    {
        assignKey(slot.first, key);
        slot.second.emplace<0>(value);
    }
    static void assign(exdata_t& slot, const std::string& key, const std::string& value)
    {
        assignKey(slot.first, key);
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
