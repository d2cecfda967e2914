#pragma once
// Base of the objects a stop request must reach; the stop source can be shared with others.
#include <stop_token>

class Stoppable
{
public:
    Stoppable() = default;

    // From now on this object shares the stop state of source.
    void SetStopToken(const std::stop_source& source) { stop_token_ = source; }

protected:
    std::stop_source stop_token_;
};
