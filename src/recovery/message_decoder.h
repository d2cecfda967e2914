#pragma once
// Decodes the FAST replies of the replay service to text with the decode-mode pipeline and
// layouts: length-prefixed frames in, the decode-mode JSON or text out.
#include <cstddef>
#include <string>

#include "Fast/Codecs/TemplateRegistry.h"
#include "src/log/lock_logger.h"

// The text of every message in the size bytes at pBuf, in format; nothing for an unknown
// format. The 4-byte length prefix of every frame is skipped as the message header.
// Decoding errors are logged and end the decoding.
std::string Decode(const char* pBuf, size_t size, Fast::Codecs::TemplateRegistryPtr registry, const std::string& format,
    Log::LockLogger& logger);
