#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/log/lock_logger.h"

class TiXmlElement;
class TiXmlNode;

// One connection of a feed group in the feed-configuration file.
struct Connection
{
    std::string type_;
    std::string feed_;
    std::string protocol_;
    std::string src_address_ = "0.0.0.0";
    std::string address_;
    int32_t port_ = 0;
    bool isWriteDump_ = false;

    // Base name of every per-connection output file.
    std::string GetName() const;
    bool HasIncrementalType() const { return type_ == "Incremental"; }
    bool HasUDPProtocol() const { return protocol_ == "UDP/IP"; }
    bool HasHistoricalReplayType() const { return type_ == "Historical Replay"; }
};

// One feed group ("MarketDataGroup") with its connections in file order.
struct DataFeed
{
    using Connections = std::vector<Connection>;

    std::string name_;
    Connections connections_;

    // The first "Historical Replay" connection of the group, if any.
    std::optional<Connection> HistoricalReplay() const;
};

using DataFeeds = std::vector<DataFeed>;

// Elements of a feed configuration may nest this deep (a real one nests five): TinyXML reads
// them recursively, so a deeper file is refused before TinyXML reads it.
constexpr size_t kMaxConfigNesting = 256;

// Reads the feed-configuration file, keeping the connections of `feed` (all when empty)
// and every replay connection. False after an Error line when the file cannot be used.
bool ParseConfig(const std::string& path, const std::string& feed, DataFeeds& feeds, Log::LockLogger& logger);

// Prefix + attribute value, or empty when the element has no such attribute.
std::string GetAttribute(const TiXmlElement& element, const std::string& name, const std::string& prefix);

// Text of the first child element `name` of node, or empty.
std::string ReadValue(const TiXmlNode& node, const std::string& name);
