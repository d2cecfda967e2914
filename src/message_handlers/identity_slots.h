#pragma once
// What a message consumer derives from a field identity (the field's role for it, its quoted
// name), kept per identity in a direct-mapped table keyed by the identity's serial number: the
// derivation runs once per identity, and every later field costs one multiplication and one
// comparison instead of comparing names.
#include <array>
#include <cstddef>
#include <cstdint>

#include "Fast/Messages/FieldIdentity.h"

namespace messages {

template <typename Value, size_t SLOT_BITS = 8>
class IdentitySlots
{
public:
    // The value for identity; derive(identity) makes it when the slot holds another identity's.
    template <typename Derive>
    const Value& Get(const Fast::Messages::FieldIdentity& identity, Derive&& derive)
    {
        const uint64_t serial = identity.getSerial();
        Slot& slot = slots_[(serial * 0x9E3779B97F4A7C15ULL) >> (64 - SLOT_BITS)];
        if (slot.serial != serial) {
            slot.value = derive(identity);
            slot.serial = serial;
        }
        return slot.value;
    }

private:
    struct Slot
    {
        uint64_t serial = 0; // no identity has serial 0
        Value value {};
    };
    std::array<Slot, size_t { 1 } << SLOT_BITS> slots_ {};
};

} // namespace messages
