#pragma once
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <vector>

#include "Fast/Messages/FieldIdentity.h"
#include "Fast/Messages/FieldSet.h"

namespace Fast {
namespace Messages {
// The value of a sequence field: its length identity and its entries in decoding order.
class Sequence
{
public:
    typedef std::vector<FieldSetCPtr> Entries;
    typedef Entries::const_iterator const_iterator;

    // Most entries reserved up front; the announced length comes from the wire and is
    // trusted only as far as entries actually arrive.
    static constexpr size_t MAX_RESERVED_ENTRIES = 1024;

    Sequence(const FieldIdentity& lengthIdentity, size_t expectedLength);

    const FieldIdentity& getLengthIdentity() const { return *lengthIdentity_; }
    void addEntry(FieldSetCPtr entry) { entries_.push_back(std::move(entry)); }
    size_t size() const { return entries_.size(); }
    const FieldSetCPtr& operator[](size_t index) const { return entries_[index]; }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

private:
    const FieldIdentity* lengthIdentity_;
    Entries entries_;
};

typedef boost::shared_ptr<const Sequence> SequenceCPtr;
typedef boost::shared_ptr<Sequence> SequencePtr;
} // namespace Messages
} // namespace Fast
