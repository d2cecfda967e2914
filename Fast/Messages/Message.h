#pragma once
#include <boost/shared_ptr.hpp>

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
        applicationType_ = "any";
    }
};

typedef boost::shared_ptr<Message> MessagePtr;
} // namespace Messages
} // namespace Fast
