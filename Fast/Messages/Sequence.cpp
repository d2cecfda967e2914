/*
 * Builds a sequence value, reserving entry space for the announced length, capped at
 * MAX_RESERVED_ENTRIES.
 */
#include "Fast/Messages/Sequence.h"

#include <algorithm>

namespace Fast {
namespace Messages {
Sequence::Sequence(const FieldIdentity& lengthIdentity, size_t expectedLength)
    : lengthIdentity_(&lengthIdentity)
{
    entries_.reserve(std::min(expectedLength, MAX_RESERVED_ENTRIES));
}
} // namespace Messages
} // namespace Fast
