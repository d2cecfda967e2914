/*
 * Builds field identities: the full name is composed once at construction, and each constructed
 * identity draws a distinct serial from one process-wide atomic counter, which copies then share.
 * matches compares namespace and full name and treats an empty id as matching any id.
 */
#include "Fast/Messages/FieldIdentity.h"

#include <atomic>
#include <sstream>

namespace Fast {
namespace Messages {
namespace {
// Identities are made while templates load, never per message, so one shared counter is cheap.
std::atomic<uint64_t> nextSerial { 1 };

uint64_t newSerial()
{
    // Relaxed order suffices because only the distinctness of the numbers matters.
    return nextSerial.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

// Name "Price" in namespace "md" gives "md::Price". An empty namespace leaves "Price".
FieldIdentity::FieldIdentity(const std::string& name, const std::string& fieldNamespace, const field_id_t& id)
    : localName_(name)
    , fieldNamespace_(fieldNamespace)
    , fullName_(fieldNamespace.empty() ? name : fieldNamespace + "::" + name)
    , id_(id)
    , serial_(newSerial())
{}

FieldIdentity::FieldIdentity()
    : serial_(newSerial())
{
    std::ostringstream address;
    // Identities alive at the same time have distinct addresses, hence distinct names.
    address << static_cast<const void*>(this);
    localName_ = address.str();
    fullName_ = localName_;
}

bool FieldIdentity::matches(const FieldIdentity& other) const
{
    if (this == &other) {
        return true;
    }
    // Ids "12" and "" match, while "12" and "13" do not.
    return fieldNamespace_ == other.fieldNamespace_ && fullName_ == other.fullName_
        && (id_.empty() || other.id_.empty() || id_ == other.id_);
}
} // namespace Messages
} // namespace Fast
