#pragma once

// A decoder of one recorded file, run on the caller's thread.
class IDumpDecoder
{
public:
    // Decodes the whole file; returns at its end, at the first decoding error or after Stop.
    virtual void Run() = 0;
    // May come from another thread: Run returns after the pass in progress.
    virtual void Stop() = 0;
    virtual ~IDumpDecoder() = default;
};
