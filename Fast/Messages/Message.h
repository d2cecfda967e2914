#pragma once
#include <boost/intrusive_ptr.hpp>
#include <string>

#include "Fast/Messages/FieldSet.h"

namespace Fast {
namespace Messages {
// A whole decoded message; application type "any" until the builder sets it.
class Message : public FieldSet
{
public:
    explicit Message(size_t expectedNumberOfFields)
        : FieldSet(expectedNumberOfFields)
    {
        referApplicationType(anyType_, noType_);
    }

private:
    friend class FieldSet;
    Message(size_t expectedNumberOfFields, Messages::MessageField* slots, size_t blockSize)
        : FieldSet(expectedNumberOfFields, slots, blockSize)
    {
        referApplicationType(anyType_, noType_);
    }
    static inline const std::string anyType_ { "any" };
};

typedef boost::intrusive_ptr<Message> MessagePtr;
} // namespace Messages
} // namespace Fast
