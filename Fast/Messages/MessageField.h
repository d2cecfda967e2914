#pragma once
#include "Fast/Messages/Field.h"
#include "Fast/Messages/FieldIdentity.h"

#include <utility>

namespace Fast {
namespace Messages {
// One named entry of a field set: the identity (not copied) and a share of the value.
class MessageField
{
public:
    MessageField(const FieldIdentity& identity, const FieldCPtr& field)
        : identity_(&identity)
        , field_(field)
    {}
    MessageField(const FieldIdentity& identity, FieldCPtr&& field)
        : identity_(&identity)
        , field_(std::move(field))
    {}

    const FieldIdentity& getIdentity() const { return *identity_; }
    const FieldCPtr& getField() const { return field_; }

private:
    const FieldIdentity* identity_;
    FieldCPtr field_;
};
} // namespace Messages
} // namespace Fast
