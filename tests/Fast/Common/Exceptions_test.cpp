/*
 * Checks that each library exception formats its message as shown and derives from the expected
 * standard type. Code that catches std::invalid_argument, std::domain_error, std::overflow_error
 * or std::runtime_error therefore also catches these.
 */
#include "Fast/Common/Exceptions.h"

#include <gtest/gtest.h>

namespace {
TEST(Exceptions, MessagesAndBasesAreTheLibraryOnes)
{
    const Fast::UsageError usage("Coding Error", "Something misused.");
    EXPECT_STREQ(usage.what(), "Coding Error: Something misused.");
    EXPECT_NE(dynamic_cast<const std::invalid_argument*>(&usage), nullptr);

    const Fast::UnsupportedConversion conversion("int64", "Int32");
    EXPECT_STREQ(conversion.what(), "int64 cannot be converted to Int32");
    EXPECT_NE(dynamic_cast<const std::domain_error*>(&conversion), nullptr);

    EXPECT_STREQ(Fast::FieldNotPresent("Field not present").what(), "Field not present");
    EXPECT_STREQ(Fast::EncodingError("[ERR D9] x").what(), "[ERR D9] x");
    const Fast::OverflowError overflow("o");
    EXPECT_NE(dynamic_cast<const std::overflow_error*>(&overflow), nullptr);
    const Fast::TemplateDefinitionError definition("t");
    EXPECT_NE(dynamic_cast<const std::runtime_error*>(&definition), nullptr);
}
} // namespace
