/*
 * Builds messages, groups and sequences from lists of name and value pairs. The value helpers wrap
 * plain values as field pointers, and Ident supplies identities that stay valid for the whole
 * program. MakeEntry and MakeMessage fill field sets through AddFields. Group and Sequence wrap
 * those sets as fields, so they can be nested inside other Fields lists.
 */
#pragma once
// Decoded messages built by hand for handler tests: named fields, groups and sequences,
// without templates or a decoder.
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Fast/Messages/Field.h"
#include "Fast/Messages/FieldIdentity.h"
#include "Fast/Messages/FieldSet.h"
#include "Fast/Messages/Message.h"
#include "Fast/Messages/Sequence.h"

namespace testfast {

// An identity that lives as long as the test program (messages refer to identities).
inline const Fast::Messages::FieldIdentity& Ident(
    const std::string& name, const std::string& id = "", const std::string& ns = "")
{
    // A deque keeps earlier elements in place as it grows, so the returned references stay valid.
    // Every call adds a new identity, even for a name that was seen before, and none is ever
    // removed.
    static std::deque<Fast::Messages::FieldIdentity> identities;
    // The namespace is passed before the id, unlike the order of this function's parameters.
    identities.emplace_back(name, ns, id);
    return identities.back();
}

struct NamedField
{
    const Fast::Messages::FieldIdentity* identity;
    Fast::Messages::FieldCPtr value;

    // Each field built by name gets its own fresh identity from Ident.
    NamedField(const std::string& name, Fast::Messages::FieldCPtr v)
        : identity(&Ident(name))
        , value(std::move(v))
    {}
    NamedField(const Fast::Messages::FieldIdentity& id, Fast::Messages::FieldCPtr v)
        : identity(&id)
        , value(std::move(v))
    {}
};
using Fields = std::vector<NamedField>;

template <typename Set>
void AddFields(Set& set, const Fields& fields)
{
    // Fields are added in list order.
    for (const NamedField& f : fields) {
        set.addField(*f.identity, f.value);
    }
}

inline std::unique_ptr<Fast::Messages::Message> MakeMessage(
    const Fields& fields, const std::string& type = "", const std::string& typeNs = "")
{
    auto message = std::make_unique<Fast::Messages::Message>(fields.size());
    // The type and its namespace default to empty strings.
    message->setApplicationType(type, typeNs);
    AddFields(*message, fields);
    return message;
}

inline Fast::Messages::FieldSetCPtr MakeEntry(const Fields& fields)
{
    auto entry = Fast::Messages::FieldSetPtr(new Fast::Messages::FieldSet(fields.size()));
    AddFields(*entry, fields);
    return entry;
}

inline Fast::Messages::FieldCPtr Group(const Fields& fields)
{
    return Fast::Messages::FieldGroup::create(MakeEntry(fields));
}

inline Fast::Messages::FieldCPtr Sequence(
    const Fast::Messages::FieldIdentity& length, const std::vector<Fields>& entries)
{
    // The length identity names the sequence's length field; entries are added in the order given.
    auto sequence = Fast::Messages::SequencePtr(new Fast::Messages::Sequence(length, entries.size()));
    for (const Fields& entry : entries) {
        sequence->addEntry(MakeEntry(entry));
    }
    return Fast::Messages::FieldSequence::create(sequence);
}

inline Fast::Messages::FieldCPtr Ascii(const std::string& s)
{
    return Fast::Messages::FieldAscii::create(s);
}
inline Fast::Messages::FieldCPtr Utf8(const std::string& s)
{
    return Fast::Messages::FieldUtf8::create(s);
}
inline Fast::Messages::FieldCPtr Bytes(const std::string& s)
{
    return Fast::Messages::FieldByteVector::create(s);
}
inline Fast::Messages::FieldCPtr U32(Fast::uint32 v)
{
    return Fast::Messages::FieldUInt32::create(v);
}
inline Fast::Messages::FieldCPtr U64(Fast::uint64 v)
{
    return Fast::Messages::FieldUInt64::create(v);
}
inline Fast::Messages::FieldCPtr I32(Fast::int32 v)
{
    return Fast::Messages::FieldInt32::create(v);
}
inline Fast::Messages::FieldCPtr I64(Fast::int64 v)
{
    return Fast::Messages::FieldInt64::create(v);
}
// Takes mantissa and exponent as given, e.g. Dec(12345, -2) for 123.45.
inline Fast::Messages::FieldCPtr Dec(Fast::int64 mantissa, Fast::int8 exponent)
{
    return Fast::Messages::FieldDecimal::create(Fast::Decimal(mantissa, exponent, false));
}

} // namespace testfast
