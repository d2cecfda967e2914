#pragma once
// Settings of the periodic recovery requests, filled from the command line.
#include <cstdint>

namespace recovery {

struct RestorerConfig
{
    int64_t period = 0; // how far the highest sequence number advances between two requests
    int64_t count = 0; // messages asked for by one request
    int64_t offset = 0; // how far below the highest number the requested range ends
    int64_t repeat = 0; // requests made before the restorer ends its work
    bool recovery_check = false; // compare each recovered range with the incremental output
};

} // namespace recovery
