/*
 * Loads the feed-configuration XML into DataFeed groups of Connection records. ParseConfig reads
 * the file once and refuses it if elements nest deeper than kMaxConfigNesting. It then walks the
 * groups under "configuration", naming each group from its attributes and keeping connections by
 * feed. ReadPort and UsesPort decide whether a bad port refuses the whole file. Every failure logs
 * one Error line through the locked logger and returns false before anything reaches the caller's
 * list.
 */
#include "src/xml/data_feed.h"
#include "src/xml/xml_nesting.h"

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

constexpr long kMinPort = 1;
constexpr long kMaxPort = 65535;

// Leading base-10 digits the way strtol reads them; 0 when there are none.
long ReadPort(const std::string& text)
{
    errno = 0;
    // strtol reads leading digits, so "80abc" gives 80, while "" or "abc" give 0, which is below
    // kMinPort. A sign is accepted, so "-1" gives -1.
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE) {
        // Saturated: certainly outside any port range, and must not look like one.
        return value < 0 ? LONG_MIN : LONG_MAX;
    }
    return value;
}

// Only connections that get a socket or a replay client use their port.
bool UsesPort(const Connection& c)
{
    // Connections that do not use their port keep a port of 0 when the text is out of range,
    // instead of refusing the file.
    return c.HasUDPProtocol() || c.HasHistoricalReplayType();
}

void LogError(Log::LockLogger& logger, const std::string& text)
{
    // The lock is held from the Error tag to endl, so the line is written in one piece.
    std::lock_guard<Log::LockLogger> lock(logger);
    logger << Log::Type::Error << text << std::endl;
}

} // namespace

std::string Connection::GetName() const
{
    return type_ + "_" + feed_ + "_" + address_ + "_" + std::to_string(port_);
}

std::optional<Connection> DataFeed::HistoricalReplay() const
{
    // Returns a copy of the first match in file order.
    for (const auto& c : connections_) {
        if (c.HasHistoricalReplayType()) {
            return c;
        }
    }
    return std::nullopt;
}

std::string GetAttribute(const TiXmlElement& element, const std::string& name, const std::string& prefix)
{
    const char* value = element.Attribute(name.c_str());
    if (value == nullptr) {
        return {};
    }
    // With prefix "_", a missing attribute adds nothing and a present one adds "_" and its value.
    return prefix + value;
}

std::string ReadValue(const TiXmlNode& node, const std::string& name)
{
    const TiXmlElement* child = node.FirstChildElement(name.c_str());
    if (child == nullptr) {
        return {};
    }
    const TiXmlNode* first = child->FirstChild();
    // An empty element, or one whose first child is not text, reads as empty. Only the first text
    // node is taken.
    if (first == nullptr || first->ToText() == nullptr) {
        return {};
    }
    return first->ValueStr();
}

bool ParseConfig(const std::string& path, const std::string& feed, DataFeeds& feeds, Log::LockLogger& logger)
{
    // The file is read once, and TinyXML parses the very bytes checked for nesting: a file
    // replaced meanwhile cannot slip past the check.
    TiXmlDocument doc;
    std::ifstream file(path, std::ios::binary);
    if (file) {
        const TinyXmlText text(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
        if (const size_t line = LineNestedDeeperThan(text, kMaxConfigNesting); line != 0) {
            LogError(logger,
                "Could not load file: " + path + " Error: Elements nested deeper than "
                    + std::to_string(kMaxConfigNesting) + " levels at line " + std::to_string(line) + ".");
            return false;
        }
        doc.Parse(text.c_str());
    } else {
        // TinyXML's own words for a file it cannot open.
        doc.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    }
    // This covers both a file that cannot be opened and a parse error.
    if (doc.Error()) {
        LogError(logger, "Could not load file: " + path + " Error: " + doc.ErrorDesc());
        return false;
    }
    const TiXmlElement* configuration = doc.FirstChildElement("configuration");
    if (configuration == nullptr) {
        // A missing root or group element counts as success with nothing added.
        return true;
    }
    const TiXmlNode* first = configuration->FirstChild("MarketDataGroup");
    if (first == nullptr || first->ToElement() == nullptr) {
        return true;
    }
    // Groups are read into a list of their own so that a refused file adds nothing.
    DataFeeds parsed;
    // Only the first group is looked up by name. After it, the loop takes every following sibling
    // element, whatever its name.
    for (const TiXmlElement* group = first->ToElement(); group != nullptr; group = group->NextSiblingElement()) {
        DataFeed dataFeed;
        // For example, feedType "X", marketID "3" and marketDepth "10" give "X_3_10", and a
        // missing marketID gives "X_10".
        dataFeed.name_ = GetAttribute(*group, "feedType", "") + GetAttribute(*group, "marketID", "_")
            + GetAttribute(*group, "marketDepth", "_");
        const TiXmlElement* connections = group->FirstChildElement("connections");
        if (connections != nullptr) {
            for (const TiXmlNode* node = connections->FirstChild("connection"); node != nullptr;
                 node = node->NextSibling()) {
                Connection c;
                c.type_ = ReadValue(*node, "type");
                c.feed_ = ReadValue(*node, "feed");
                // A connection is kept when no feed filter is given, when its feed matches, or
                // when it is a replay connection.
                if (!(feed.empty() || c.feed_ == feed || c.HasHistoricalReplayType())) {
                    continue;
                }
                c.protocol_ = ReadValue(*node, "protocol");
                c.src_address_ = ReadValue(*node, "src-ip");
                if (c.src_address_.empty()) {
                    // An empty or missing "src-ip" element reads as empty, which would overwrite
                    // the member's default, so the default is set again here.
                    c.src_address_ = "0.0.0.0";
                }
                c.address_ = ReadValue(*node, "ip");
                const std::string portText = ReadValue(*node, "port");
                const long port = ReadPort(portText);
                // For example, "70000" refuses the file for a UDP or replay connection and
                // otherwise leaves port 0.
                if (port < kMinPort || port > kMaxPort) {
                    if (UsesPort(c)) {
                        LogError(logger,
                            "Invalid port \"" + portText + "\" of connection " + c.type_ + "_" + c.feed_ + "_"
                                + c.address_ + " in group " + dataFeed.name_ + " of " + path
                                + ": a port must be 1 to 65535");
                        return false;
                    }
                    c.port_ = 0;
                } else {
                    c.port_ = static_cast<int32_t>(port);
                }
                dataFeed.connections_.push_back(std::move(c));
            }
        }
        parsed.push_back(std::move(dataFeed));
    }
    // Groups are appended only after every group has passed, so a refusal leaves feeds unchanged.
    feeds.insert(feeds.end(), parsed.begin(), parsed.end());
    return true;
}
