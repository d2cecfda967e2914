/*
 * Provides the FIX helpers of the recovery client. The tag table names tags for the JSON layout.
 * ComposeFixMessage frames an outgoing body and writes its checksum, and DecodeLength reads the
 * length prefix of incoming frames. IsMessage tells the type of a decoded reply. IsRequestRecord
 * and RecordFilter decide how a record is shown.
 */
#include "src/recovery/fix_tags.h"

#include <array>
#include <cstdio>

#include <boost/asio/buffer.hpp>

const std::unordered_map<int, fix_tag> fix_tags = {
    { 0, { "msg", true } },
    { 8, { "BeginString", false } },
    { 9, { "BodyLength", true } },
    { 10, { "CheckSum", true } },
    { 35, { "MessageType", false } },
    { 262, { "MDReqId", false } },
    { 553, { "Username", false } },
    { 554, { "Password", false } },
    { 1182, { "ApplBegSeqNum", true } },
    { 1183, { "ApplEndSeqNum", true } },
    { 9999, { "ts", true } },
};

std::string CalcCheckSum(const std::string& buf)
{
    unsigned char sum = 0; // wraps modulo 256
    for (char c : buf) {
        // The cast to unsigned char wraps the sum, so bytes summing to 334 give 78.
        sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(c));
    }
    char text[4];
    // The sum is at most 255, so "%03u" always yields exactly three digits and fits text with its
    // terminator: 78 becomes "078".
    std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(sum));
    return text;
}

std::string ComposeFixMessage(const std::string& body, fix_message_t& message)
{
    static const std::string beginString = "FIXT.1.1";
    const std::string bodyLength = std::to_string(body.size());

    std::string frame;
    frame.reserve(body.size() + 32);
    frame += "8=";
    frame += beginString;
    frame += cSOH;
    frame += "9=";
    frame += bodyLength;
    // The body begins with its own SOH, which ends the BodyLength field.
    frame += body;
    frame += cSOH;
    // The checksum covers every byte before "10=", including the SOH that ends the body.
    const std::string checkSum = CalcCheckSum(frame);
    frame += "10=";
    frame += checkSum;
    frame += cSOH;

    // BodyLength goes to the front first, so that BeginString, added next, ends up before it: the
    // record reads 8, 9, body fields, 10.
    message.emplace_front(9, bodyLength);
    message.emplace_front(8, beginString);
    message.emplace_back(10, checkSum);
    return frame;
}

uint32_t DecodeLength(const boost::asio::streambuf& streambuf)
{
    std::array<unsigned char, 4> bytes {};
    // Copies at most four bytes. If fewer are readable, the rest stay zero.
    boost::asio::buffer_copy(boost::asio::buffer(bytes), streambuf.data());
    // Bytes 2C 01 00 00 give 0x012C, that is 300.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8
        | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool IsMessage(const std::string& format, const std::string& s, const char msg_type)
{
    if (format == "json") {
        // The closing quote makes 'A' match "A" but not "AE".
        const std::string marker = std::string("\"MessageType\": \"") + msg_type + '"';
        return s.find(marker) != std::string::npos;
    }
    // The text layout ends a value at a blank or the line end: "[35]=AE" is another type.
    const std::string marker = std::string("[35]=") + msg_type;
    // Tries every occurrence in turn. In "[35]=AE [35]=A", the first is skipped because 'E'
    // follows it.
    for (size_t at = s.find(marker); at != std::string::npos; at = s.find(marker, at + 1)) {
        const size_t next = at + marker.size();
        if (next == s.size() || s[next] == ' ' || s[next] == '\n' || s[next] == '\r') {
            return true;
        }
    }
    return false;
}

bool IsLogon(const std::string& format, const std::string& s)
{
    return IsMessage(format, s, 'A');
}

bool IsLogout(const std::string& format, const std::string& s)
{
    return IsMessage(format, s, '5');
}

bool IsRequestRecord(const fix_message_t& message)
{
    for (const auto& entry : message) {
        // Only ComposeFixMessage adds tag 8; a decoded reply record holds just tag 0 and perhaps
        // the time stamp 9999.
        if (entry.first == 8) {
            return true;
        }
    }
    return false;
}

RecordFilter::RecordFilter(const fix_message_t& message)
{
    for (const auto& [tag, value] : message) {
        // Only MessageType exactly "A" marks a Logon.
        if (tag == 35 && value == "A") {
            logon_ = true;
        }
    }
}

bool RecordFilter::Shows(int32_t tag) const
{
    // Tag 554 is hidden in every record. Tags 9 and 10 are hidden only in a Logon.
    return tag != 554 && !(logon_ && (tag == 9 || tag == 10));
}
