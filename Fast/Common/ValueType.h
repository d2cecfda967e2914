#pragma once
#include <string>

namespace Fast {
// Scopes the enumeration of field value types and their printable names.
class ValueType
{
public:
    enum Type {
        INT8 = 0,
        UINT8 = 1,
        INT16 = 2,
        UINT16 = 3,
        INT32 = 4,
        UINT32 = 5,
        INT64 = 6,
        UINT64 = 7,
        DECIMAL = 8,
        EXPONENT = 9,
        MANTISSA = 10,
        ASCII = 11,
        UTF8 = 12,
        BYTEVECTOR = 13,
        BITMAP = 14,
        SEQUENCE = 15,
        LENGTH = 16,
        GROUP = 17,
        TEMPLATEREF = 18,
        TYPEREF = 19,
        UNDEFINED = 20
    };

    // Printable name of a type; "Unknown" for BITMAP, UNDEFINED and anything out of range.
    static const std::string& typeName(Type type);
};
} // namespace Fast
