#pragma once
// FIX tag=value messages of the recovery protocol: the message record, the tag table of the
// JSON recovery layout, framing of outgoing messages and recognition of decoded replies.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

#include <boost/asio/streambuf.hpp>

// Field separator of FIX messages.
inline constexpr char cSOH = '\x01';

// Fields of one FIX message in wire order, or one decoded reply under tag 0.
// Tag 0 (decoded reply text) and tag 9999 (time stamp) never go on the wire.
using fix_message_t = std::deque<std::pair<int32_t, std::string>>;

// How one tag is written in the JSON recovery layout.
struct fix_tag
{
    std::string name_;
    bool is_number_ = false;
};

// Tag number to name and quoting rule; read-only after start-up.
extern const std::unordered_map<int, fix_tag> fix_tags;

// Frames body (its fields each preceded by SOH) with BeginString, BodyLength and CheckSum,
// and records the framing fields in message around the body fields it already holds.
std::string ComposeFixMessage(const std::string& body, fix_message_t& message);

// Sum of the bytes of buf modulo 256 as three digits.
std::string CalcCheckSum(const std::string& buf);

// The little-endian 4-byte length prefix at the front of the readable bytes.
uint32_t DecodeLength(const boost::asio::streambuf& streambuf);

// Whether decoded reply text s (in output format format) holds MessageType msg_type.
bool IsMessage(const std::string& format, const std::string& s, const char msg_type);
bool IsLogon(const std::string& format, const std::string& s);
bool IsLogout(const std::string& format, const std::string& s);

// A record holding tag 8 is a request; any other record is a decoded reply.
bool IsRequestRecord(const fix_message_t& message);

// Entries a recovery output never shows: the Password anywhere, and the BodyLength and
// CheckSum of a Logon, which would give away the Password's length and byte sum.
class RecordFilter
{
public:
    explicit RecordFilter(const fix_message_t& message);
    bool Shows(int32_t tag) const;

private:
    bool logon_ = false;
};
