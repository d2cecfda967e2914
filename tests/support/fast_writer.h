#pragma once
// Test-only writer of FAST wire bytes: stop-bit integers, strings, byte vectors and presence
// maps, so fixtures can be composed field by field instead of typed as hex.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testfast {

class FastWriter
{
public:
    using Bytes = std::vector<uint8_t>;

    // Unsigned integer; nullable adds one so that 0x80 stays free for null.
    FastWriter& u(uint64_t value, bool nullable = false)
    {
        if (nullable) {
            ++value; // uint64 max + 1 wraps; such fixtures use raw()
        }
        uint8_t groups[10];
        int n = 0;
        do {
            groups[n++] = static_cast<uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        for (int i = n - 1; i >= 0; --i) {
            bytes_.push_back(i == 0 ? static_cast<uint8_t>(groups[i] | 0x80) : groups[i]);
        }
        return *this;
    }

    // Signed integer in the fewest 7-bit groups whose top data bit carries the sign.
    FastWriter& i(int64_t value, bool nullable = false)
    {
        if (nullable && value >= 0) {
            ++value;
        }
        uint8_t groups[10];
        int n = 0;
        while (true) {
            uint8_t g = static_cast<uint8_t>(value & 0x7F);
            value >>= 7; // arithmetic shift keeps the sign
            groups[n++] = g;
            bool signBit = (g & 0x40) != 0;
            if ((value == 0 && !signBit) || (value == -1 && signBit)) {
                break;
            }
        }
        for (int k = n - 1; k >= 0; --k) {
            bytes_.push_back(k == 0 ? static_cast<uint8_t>(groups[k] | 0x80) : groups[k]);
        }
        return *this;
    }

    FastWriter& null() { return raw({ 0x80 }); }

    // ASCII string: stop bit on the last character; empty is 0x80 (mandatory) or 00 80 (nullable).
    FastWriter& ascii(std::string_view s, bool nullable = false)
    {
        if (s.empty()) {
            return nullable ? raw({ 0x00, 0x80 }) : raw({ 0x80 });
        }
        for (size_t k = 0; k < s.size(); ++k) {
            uint8_t c = static_cast<uint8_t>(s[k]) & 0x7F;
            bytes_.push_back(k + 1 == s.size() ? static_cast<uint8_t>(c | 0x80) : c);
        }
        return *this;
    }

    // Byte vector (and Unicode string): length, then the bytes as they are.
    FastWriter& bytes(std::string_view s, bool nullable = false)
    {
        u(s.size(), nullable);
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }

    // Decimal in one field: exponent (nullable when optional) then mantissa.
    FastWriter& decimal(int64_t exponent, int64_t mantissa, bool nullable = false)
    {
        i(exponent, nullable);
        return i(mantissa);
    }

    // Presence map from bits in wire order (first bit first), 7 bits per byte.
    FastWriter& pmap(std::initializer_list<bool> bits) { return pmap(std::vector<bool>(bits)); }
    FastWriter& pmap(const std::vector<bool>& bits)
    {
        size_t n = bits.empty() ? 1 : (bits.size() + 6) / 7;
        for (size_t b = 0; b < n; ++b) {
            uint8_t byte = 0;
            for (size_t k = 0; k < 7; ++k) {
                size_t idx = b * 7 + k;
                if (idx < bits.size() && bits[idx]) {
                    byte |= static_cast<uint8_t>(0x40 >> k);
                }
            }
            if (b + 1 == n) {
                byte |= 0x80;
            }
            bytes_.push_back(byte);
        }
        return *this;
    }

    FastWriter& raw(std::initializer_list<uint8_t> b)
    {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    FastWriter& raw(const Bytes& b)
    {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }

    // 4-byte little-endian sequence number in front of a datagram's message.
    FastWriter& le32(uint32_t v)
    {
        for (int k = 0; k < 4; ++k) {
            bytes_.push_back(static_cast<uint8_t>(v >> (8 * k)));
        }
        return *this;
    }
    FastWriter& le64(uint64_t v)
    {
        for (int k = 0; k < 8; ++k) {
            bytes_.push_back(static_cast<uint8_t>(v >> (8 * k)));
        }
        return *this;
    }

    const Bytes& data() const { return bytes_; }
    std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }
    size_t size() const { return bytes_.size(); }
    void clear() { bytes_.clear(); }

private:
    Bytes bytes_;
};

} // namespace testfast
