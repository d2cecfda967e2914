#pragma once
// What a message consumer derives from a field identity (the field's role for it, its quoted
// name), kept per identity in a direct-mapped table keyed by the identity's serial number: the
// derivation runs once per identity, and every later field costs one comparison instead of
// comparing names. Serial numbers are handed out in turn as templates are read, so the low
// bits of those of the fields in use seldom coincide.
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
        Slot& slot = slots_[serial & ((uint64_t { 1 } << SLOT_BITS) - 1)];
        if (slot.serial != serial) {
            return Fill(slot, identity, derive);
        }
        return slot.value;
    }

private:
    struct Slot;

    // Apart, so the common path keeps its registers.
    template <typename Derive>
    [[gnu::noinline]] static const Value& Fill(
        Slot& slot, const Fast::Messages::FieldIdentity& identity, Derive& derive)
    {
        slot.value = derive(identity);
        slot.serial = identity.getSerial();
        return slot.value;
    }

    struct Slot
    {
        uint64_t serial = 0; // no identity has serial 0
        Value value {};
    };
    std::array<Slot, size_t { 1 } << SLOT_BITS> slots_ {};
};

} // namespace messages
