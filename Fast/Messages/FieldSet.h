#pragma once
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <string>

#include "Fast/Messages/Field.h"
#include "Fast/Messages/FieldIdentity.h"
#include "Fast/Messages/MessageAccessor.h"
#include "Fast/Messages/MessageField.h"

namespace Fast {
namespace Messages {
// Ordered list of named field values with an application type: a message body, a
// group or one sequence entry.
class FieldSet : public MessageAccessor
{
public:
    typedef const MessageField* const_iterator;

    explicit FieldSet(size_t expectedNumberOfFields);
    ~FieldSet() override;
    FieldSet(const FieldSet&) = delete;
    FieldSet& operator=(const FieldSet&) = delete;

    // Appends an entry; the identity must outlive the field set.
    void addField(const FieldIdentity& identity, const FieldCPtr& value);

    size_t size() const { return used_; }
    // Slots allocated for entries.
    size_t capacity() const { return capacity_; }
    const_iterator begin() const { return fields_; }
    const_iterator end() const { return fields_ + used_; }

    // First entry matching identity: stores its value and answers whether it is defined.
    bool getField(const FieldIdentity& identity, FieldCPtr& value) const;
    bool getUnsignedInteger(const FieldIdentity& identity, ValueType::Type type, uint64& value) const override;
    bool getString(const FieldIdentity& identity, ValueType::Type type, const StringBuffer*& value) const override;

    const std::string& getApplicationType() const override { return applicationType_; }
    const std::string& getApplicationTypeNs() const override { return applicationTypeNs_; }
    void setApplicationType(const std::string& type, const std::string& typeNs)
    {
        applicationType_ = type;
        applicationTypeNs_ = typeNs;
    }

protected:
    std::string applicationType_;
    std::string applicationTypeNs_;

private:
    void grow(size_t capacity);

    MessageField* fields_ = nullptr;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

typedef boost::shared_ptr<const FieldSet> FieldSetCPtr;
typedef boost::shared_ptr<const FieldSet> GroupCPtr;
typedef boost::shared_ptr<FieldSet> FieldSetPtr;
} // namespace Messages
} // namespace Fast
