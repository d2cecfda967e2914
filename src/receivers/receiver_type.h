#pragma once
// The run modes and their command-line words.
#include <array>
#include <string_view>

enum QUENDAL_MODES {
    decode = 0,
    dump = 1,
    analyse = 2,
    tcp_recovery = 3,
    unknow = 4,
};

// Indexed by QUENDAL_MODES.
inline constexpr std::array<std::string_view, 5> MODES = { "decode", "dump", "analyse", "tcp_recovery", "unknow" };
