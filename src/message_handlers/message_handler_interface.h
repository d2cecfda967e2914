#pragma once
#include "Fast/Codecs/HeaderAnalyzer.h"

#include <cstdint>
#include <memory>

// A handler of raw datagrams as the raw UDP receiver hands them over.
class IMessageHandler
{
public:
    using HeaderAnalyzer = std::unique_ptr<Fast::Codecs::HeaderAnalyzer>;

    // One received block; the bytes are valid only during the call.
    virtual void OnMessage(const char* data, uint64_t size) = 0;
    // Handlers that do not read headers drop the analyser.
    virtual void SetHeaderAnalyzer(HeaderAnalyzer&& /*analyzer*/) {}
    virtual ~IMessageHandler() = default;
};
