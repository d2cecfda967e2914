/*
 * Tests for field identities, field sets, messages and sequences. A FieldIdentity carries a local
 * name, a namespace, an id and a serial. A FieldSet lookup compares namespace and full name, and
 * an empty id on either side matches any id. FieldSet keeps entries in insertion order and holds
 * its own reference to each field, but refers to the identity it was given rather than copying it,
 * so identities must outlive the set. The growth tests pin the capacity steps of directly
 * constructed sets and of sets from FieldSet::create, and a Sequence announced with the largest
 * length still takes entries one by one.
 */
#include "Fast/Messages/FieldSet.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <limits>
#include <sstream>
#include <vector>

#include "Fast/Common/Exceptions.h"
#include "Fast/Messages/Message.h"
#include "Fast/Messages/Sequence.h"

namespace {
using namespace Fast::Messages;
using Fast::ValueType;

TEST(FieldIdentity, FullNameJoinsNamespaceAndName)
{
    // With an empty namespace the full name is just the local name, with no "::" in front.
    EXPECT_EQ(FieldIdentity("Price", "", "").getFullName(), "Price");
    const FieldIdentity qualified("Price", "md", "270");
    EXPECT_EQ(qualified.getFullName(), "md::Price");
    EXPECT_EQ(qualified.getLocalName(), "Price");
    EXPECT_EQ(qualified.getNamespace(), "md");
    EXPECT_EQ(qualified.getId(), "270");
}

TEST(FieldIdentity, NamelessIdentityIsNamedByItsAddress)
{
    // A default identity has no text of its own, so both its full and local names are the object's
    // address as printed through a void pointer.
    const FieldIdentity nameless;
    std::ostringstream address;
    address << static_cast<const void*>(&nameless);
    EXPECT_EQ(nameless.getFullName(), address.str());
    EXPECT_EQ(nameless.getLocalName(), address.str());
    // The "0x" prefix depends on how the standard library prints pointers on the platform the test
    // runs on.
    EXPECT_EQ(nameless.getFullName().substr(0, 2), "0x");
    EXPECT_TRUE(nameless.getNamespace().empty());
    EXPECT_TRUE(nameless.getId().empty());

    const FieldIdentity copy(nameless); // keeps the original's name
    EXPECT_EQ(copy.getFullName(), nameless.getFullName());
}

// A serial marks one identity and its copies: two identities built from the same text get
// different serials, and assignment carries the serial along with the names.
TEST(FieldIdentity, SerialIsSharedOnlyWithCopiesOfTheSameNames)
{
    const FieldIdentity price("Price", "", "");
    const FieldIdentity samePrice("Price", "", "");
    FieldIdentity size("Size", "", "");
    EXPECT_NE(price.getSerial(), 0u);
    // Equal text is not enough, so code must not use the serial to test whether two names are
    // equal.
    EXPECT_NE(price.getSerial(), samePrice.getSerial());
    EXPECT_NE(price.getSerial(), size.getSerial());

    const FieldIdentity copy(price);
    EXPECT_EQ(copy.getSerial(), price.getSerial());
    size = price; // takes the names and the serial together
    EXPECT_EQ(size.getFullName(), "Price");
    EXPECT_EQ(size.getSerial(), price.getSerial());
}

// One lookup case: the identity a field is stored under and whether a lookup for `wanted` should
// find it.
struct LookupCase
{
    FieldIdentity stored;
    bool found;
};

TEST(FieldSetLookup, MatchesNamespaceFullNameAndCompatibleIds)
{
    const FieldIdentity wanted("Price", "", "270");
    // Traced against wanted ("Price", "", "270"): an empty stored id matches, "270" matches, "271"
    // does not, namespace "md" makes the full name "md::Price" and "Prices" differs in name.
    const LookupCase cases[] = {
        { FieldIdentity("Price", "", ""), true },
        { FieldIdentity("Price", "", "270"), true },
        { FieldIdentity("Price", "", "271"), false },
        { FieldIdentity("Price", "md", "270"), false },
        { FieldIdentity("Prices", "", "270"), false },
    };
    for (const LookupCase& c : cases) {
        // A fresh set for each case, so a field stored by an earlier case cannot satisfy the
        // lookup.
        FieldSet set(1);
        set.addField(c.stored, FieldUInt32::create(5));
        FieldCPtr value;
        // The streamed name and id identify the failing case, because all five cases share one
        // assertion.
        EXPECT_EQ(set.getField(wanted, value), c.found) << c.stored.getFullName() << "[" << c.stored.getId() << "]";
        EXPECT_EQ(value != nullptr, c.found);
    }
}

// The opposite direction from the table: here the wanted id is empty and the stored one is "34".
TEST(FieldSetLookup, NameWithoutIdFindsFieldWithAnyId)
{
    FieldSet set(2);
    const FieldIdentity stored("MsgSeqNum", "", "34");
    set.addField(stored, FieldUInt32::create(77));
    Fast::uint64 value = 0;
    EXPECT_TRUE(set.getUnsignedInteger(FieldIdentity("MsgSeqNum", "", ""), ValueType::UINT32, value));
    EXPECT_EQ(value, 77u);
}

// Adding under an equal identity appends instead of replacing, and a lookup stops at the first
// match.
TEST(FieldSetLookup, FirstOfTwoEqualIdentitiesWins)
{
    FieldSet set(0);
    const FieldIdentity name("A", "", "");
    set.addField(name, FieldUInt32::create(1));
    set.addField(name, FieldUInt32::create(2));
    Fast::uint64 value = 0;
    ASSERT_TRUE(set.getUnsignedInteger(name, ValueType::UINT32, value));
    EXPECT_EQ(value, 1u);
}

TEST(FieldSetLookup, UnsignedIntegerByName)
{
    FieldSet set(3);
    const FieldIdentity seq("MsgSeqNum", "", "34");
    const FieldIdentity signedField("RptSeq", "", "83");
    const FieldIdentity narrow("Flag", "", "");
    set.addField(seq, FieldUInt32::create(9));
    set.addField(signedField, FieldInt32::create(4));
    set.addField(narrow, FieldUInt8::create(200));

    // The value is preset to 1234 to show that a miss returns false and leaves the output
    // untouched.
    Fast::uint64 value = 1234;
    EXPECT_FALSE(set.getUnsignedInteger(FieldIdentity("Absent", "", ""), ValueType::UINT32, value));
    EXPECT_EQ(value, 1234u);
    // A UINT8 field is widened into the 64-bit output, so 200 comes back as 200.
    EXPECT_TRUE(set.getUnsignedInteger(narrow, ValueType::UINT8, value));
    EXPECT_EQ(value, 200u);
    // A signed field under the right name is found but cannot be read as unsigned, which throws
    // instead of returning false.
    try {
        set.getUnsignedInteger(signedField, ValueType::UINT32, value);
        FAIL() << "no conversion error";
    } catch (const Fast::UnsupportedConversion& e) {
        EXPECT_STREQ(e.what(), "int32 cannot be converted to Unsigned Integer");
    }
}

TEST(FieldSetLookup, StringByNamePointsIntoTheField)
{
    FieldSet set(2);
    const FieldIdentity type("MessageType", "", "35");
    const FieldIdentity number("Number", "", "");
    set.addField(type, FieldAscii::create("X"));
    set.addField(number, FieldUInt32::create(1));
    const Fast::StringBuffer* value = nullptr;
    // The output points at the buffer inside the stored field, so it stays valid only while the
    // set holds that field.
    ASSERT_TRUE(set.getString(type, ValueType::ASCII, value));
    EXPECT_STREQ(value->c_str(), "X");
    EXPECT_FALSE(set.getString(FieldIdentity("None", "", ""), ValueType::ASCII, value));
    // A missing name returns false, but a present field of another type throws
    // UnsupportedConversion.
    EXPECT_THROW(set.getString(number, ValueType::ASCII, value), Fast::UnsupportedConversion);
}

// A null field is found, so the output is filled, but getField reports false because the field has
// no value.
TEST(FieldSetLookup, NullFieldIsFoundButNotDefined)
{
    FieldSet set(1);
    const FieldIdentity name("Text", "", "");
    set.addField(name, FieldAscii::createNull());
    FieldCPtr value;
    EXPECT_FALSE(set.getField(name, value));
    EXPECT_NE(value, nullptr);
}

// The expected capacities match (old + 1) * 3 / 2 in integer steps: 0→1, 1→3, 3→6, 6→10, 10→16,
// which covers 11 adds.
TEST(FieldSetGrowth, GrowsByAboutHalfFromZero)
{
    FieldSet set(0);
    EXPECT_EQ(set.capacity(), 0u);
    const FieldIdentity name("F", "", "");
    std::vector<size_t> capacities;
    for (int i = 0; i < 11; ++i) {
        set.addField(name, FieldInt32::create(i));
        // A capacity is recorded only when it changes, so the vector lists each distinct capacity
        // once.
        if (capacities.empty() || capacities.back() != set.capacity()) {
            capacities.push_back(set.capacity());
        }
    }
    EXPECT_EQ(capacities, (std::vector<size_t> { 1, 3, 6, 10, 16 }));
    int expected = 0;
    // Every entry has to survive each reallocation in order, so the values read back as 0 to 10.
    for (const MessageField& entry : set) {
        EXPECT_EQ(entry.getField()->toInt32(), expected++);
    }
    EXPECT_EQ(expected, 11);
}

// Sets made for the builders hold their first slots in their own block; growing past them
// and releasing must keep every entry and free each block once (the sanitizer build checks).
TEST(FieldSetGrowth, PooledSetsGrowPastTheirFirstSlots)
{
    const FieldIdentity name("F", "", "");
    // Twelve adds go past the first slots of the 0 and 2 cases, while the 40 case never grows.
    for (size_t expected : { size_t { 0 }, size_t { 2 }, size_t { 40 } }) {
        FieldSetPtr set = FieldSet::create(expected);
        // The templated create builds a Message on the same pooled path; its application type
        // starts as "any".
        boost::intrusive_ptr<Message> message = FieldSet::create<Message>(expected);
        EXPECT_EQ(set->capacity(), expected);
        EXPECT_EQ(message->getApplicationType(), "any");
        for (int i = 0; i < 12; ++i) {
            set->addField(name, FieldInt32::create(i));
            message->addField(name, FieldAscii::create(std::to_string(i)));
        }
        int expectedValue = 0;
        for (const MessageField& entry : *set) {
            EXPECT_EQ(entry.getField()->toInt32(), expectedValue++);
        }
        EXPECT_EQ(expectedValue, 12);
        EXPECT_EQ(message->size(), 12u);
        EXPECT_STREQ(message->begin()[11].getField()->toAscii().c_str(), "11");
        // The const handle keeps the set alive after the original handle is released, and all 12
        // entries stay readable.
        FieldSetCPtr shared = set;
        set.reset();
        EXPECT_EQ(shared->size(), 12u);
    }
}

TEST(FieldSetGrowth, SizedSetNeedsNoGrowth)
{
    // A set sized for the exact number of adds keeps its first capacity.
    FieldSet set(4);
    const FieldIdentity name("F", "", "");
    for (int i = 0; i < 4; ++i) {
        set.addField(name, FieldInt32::create(i));
    }
    EXPECT_EQ(set.capacity(), 4u);
    EXPECT_EQ(set.size(), 4u);
}

TEST(FieldSetOwnership, SetHoldsItsOwnReference)
{
    const FieldIdentity name("F", "", "");
    FieldCPtr value = FieldAscii::create("kept");
    const Field* raw = value.get();
    auto set = FieldSetPtr(new FieldSet(1));
    set->addField(name, value);
    // The set's own reference keeps the field alive after the caller lets go of it.
    value.reset();
    EXPECT_STREQ(set->begin()->getField()->toAscii().c_str(), "kept");
    // The set stores the caller's field object itself, not a copy.
    EXPECT_EQ(set->begin()->getField().get(), raw);
    // The entry refers to the caller's identity object itself, so that identity must live as long
    // as the set does.
    EXPECT_EQ(&set->begin()->getIdentity(), &name);
}

TEST(Message, ApplicationTypeIsAnyUntilSet)
{
    // Until setApplicationType is called, the type reads "any" and the namespace reads empty.
    Message message(3);
    EXPECT_EQ(message.getApplicationType(), "any");
    EXPECT_EQ(message.getApplicationTypeNs(), "");
    message.setApplicationType("MDIncRefresh", "ns");
    EXPECT_EQ(message.getApplicationType(), "MDIncRefresh");
    EXPECT_EQ(message.getApplicationTypeNs(), "ns");
}

// Repeated names are not merged: iteration yields A, B, A in the order they were added.
TEST(Message, IterationKeepsInsertionOrderWithRepeatedNames)
{
    Message message(0);
    const FieldIdentity a("A", "", ""), b("B", "", "");
    message.addField(a, FieldInt32::create(1));
    message.addField(b, FieldInt32::create(2));
    message.addField(a, FieldInt32::create(3));
    std::vector<std::string> seen;
    for (const MessageField& entry : message) {
        seen.push_back(entry.getIdentity().getFullName() + std::to_string(entry.getField()->toInt32()));
    }
    EXPECT_EQ(seen, (std::vector<std::string> { "A1", "B2", "A3" }));
}

TEST(Sequence, HugeAnnouncedLengthReservesOnlyAFewEntries)
{
    const FieldIdentity length("NoEntries", "", "268");
    // The length is announced as the largest uint32, yet the sequence starts empty and has to
    // accept entries one at a time.
    Sequence sequence(length, std::numeric_limits<Fast::uint32>::max());
    // The sequence refers to the length identity it was given rather than copying it.
    EXPECT_EQ(&sequence.getLengthIdentity(), &length);
    EXPECT_EQ(sequence.size(), 0u);
    for (int i = 0; i < 2000; ++i) {
        sequence.addEntry(FieldSetPtr(new FieldSet(0)));
    }
    EXPECT_EQ(sequence.size(), 2000u);
    EXPECT_NE(sequence[1999], nullptr);
    // Iteration covers the same 2000 entries that size() and indexing report.
    EXPECT_EQ(std::distance(sequence.begin(), sequence.end()), 2000);
}
} // namespace
