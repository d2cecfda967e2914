#include "Fast/Messages/FieldIdentity.h"

#include <sstream>

namespace Fast {
namespace Messages {
FieldIdentity::FieldIdentity(const std::string& name, const std::string& fieldNamespace,
                             const field_id_t& id)
    : localName_(name),
      fieldNamespace_(fieldNamespace),
      fullName_(fieldNamespace.empty() ? name : fieldNamespace + "::" + name),
      id_(id) {}

FieldIdentity::FieldIdentity() {
  std::ostringstream address;
  address << static_cast<const void*>(this);
  localName_ = address.str();
  fullName_ = localName_;
}

bool FieldIdentity::matches(const FieldIdentity& other) const {
  if (this == &other) {
    return true;
  }
  return fieldNamespace_ == other.fieldNamespace_ && fullName_ == other.fullName_ &&
         (id_.empty() || other.id_.empty() || id_ == other.id_);
}
}  // namespace Messages
}  // namespace Fast
