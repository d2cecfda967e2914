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
        static const std::string any = "any";
        referApplicationType(any, applicationTypeNs_);
    }
};

typedef boost::intrusive_ptr<Message> MessagePtr;
} // namespace Messages
} // namespace Fast
