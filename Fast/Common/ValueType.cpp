/*
 * Maps each value type to its printable name by indexing a table laid out in enumeration order.
 */
#include "Fast/Common/ValueType.h"

#include <array>

namespace Fast {
const std::string& ValueType::typeName(Type type)
{
    static const std::array<std::string, UNDEFINED + 1> names = { "int8", "uInt8", "int16", "uInt16", "int32", "uInt32",
        "int64", "uInt64", "decimal", "exponent", "mantissa", "ascii", "utf8", "byteVector", "Unknown", "sequence",
        "length", "group", "templateRef", "typeRef", "Unknown" };
    const int index = static_cast<int>(type);
    // A value outside 0..UNDEFINED, possible through a cast, gets the last entry, "Unknown".
    if (index < 0 || index > UNDEFINED) {
        return names[UNDEFINED];
    }
    return names[static_cast<size_t>(index)];
}
} // namespace Fast
