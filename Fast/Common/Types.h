#pragma once
// Fixed-width integer names of the FAST library and the named uses of them.
#include <cstdint>
#include <string>

namespace Fast {
typedef std::int8_t int8;
typedef std::int16_t int16;
typedef std::int32_t int32;
typedef std::int64_t int64;
typedef std::uint16_t uint16;
typedef std::uint32_t uint32;
typedef std::uint64_t uint64;
typedef unsigned char uchar;

typedef int64 mantissa_t;
typedef int8 exponent_t;
typedef uint32 template_id_t;
typedef uint32 sequence_t;
// The "id" attribute of a field as written in the templates file.
typedef std::string field_id_t;
} // namespace Fast
