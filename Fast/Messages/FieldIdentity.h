#pragma once
#include <cstdint>
#include <string>

#include "Fast/Common/Types.h"

namespace Fast {
namespace Messages {
// The name of a field as the templates file gives it; messages refer to it without copying.
class FieldIdentity
{
public:
    FieldIdentity(const std::string& name, const std::string& fieldNamespace, const field_id_t& id);
    // A nameless identity, named by the text of its own address.
    FieldIdentity();
    FieldIdentity(const FieldIdentity& other) = default;
    FieldIdentity& operator=(const FieldIdentity& other) = default;

    const std::string& getLocalName() const { return localName_; }
    const std::string& getNamespace() const { return fieldNamespace_; }
    // Namespace + "::" + local name, or the local name alone without namespace.
    const std::string& getName() const { return fullName_; }
    const std::string& getFullName() const { return fullName_; }
    const field_id_t& getId() const { return id_; }
    void setId(const field_id_t& id) { id_ = id; }

    // Same namespace and full name, and ids equal or either of them empty.
    bool matches(const FieldIdentity& other) const;

    // A number that no identity with other names carries (copies keep it with the names), so
    // a reader can keep what it derives from the name without comparing names again.
    uint64_t getSerial() const { return serial_; }

private:
    std::string localName_;
    std::string fieldNamespace_;
    std::string fullName_;
    field_id_t id_;
    uint64_t serial_;
};
} // namespace Messages
} // namespace Fast
