/*
 * Read side of a field set. It looks a field up by its identity and the value type asked for,
 * writing the value to an out parameter next to a bool result, and reports the set's application
 * type and namespace.
 */
#pragma once
#include <string>

#include "Fast/Common/StringBuffer.h"
#include "Fast/Common/Types.h"
#include "Fast/Common/ValueType.h"

namespace Fast {
namespace Messages {
class FieldIdentity;

// Read interface of a set of named fields.
class MessageAccessor
{
public:
    virtual ~MessageAccessor() = default;
    virtual bool getUnsignedInteger(const FieldIdentity& identity, ValueType::Type type, uint64& value) const = 0;
    virtual bool getString(const FieldIdentity& identity, ValueType::Type type, const StringBuffer*& value) const = 0;
    virtual const std::string& getApplicationType() const = 0;
    virtual const std::string& getApplicationTypeNs() const = 0;
};
} // namespace Messages
} // namespace Fast
