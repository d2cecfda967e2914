#pragma once
// A table row of the field tests: one template of the given fields, messages decoded in
// turn on one decoder, and the joined values expected (see DecodeRun::values).
#include "codec_test_support.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace codectest {

struct FieldCase
{
    const char* name;
    const char* fields;
    std::vector<std::string> messages;
    const char* expected;
};

inline std::string caseName(const ::testing::TestParamInfo<FieldCase>& info)
{
    return info.param.name;
}

inline void expectCase(const FieldCase& c)
{
    DecodeRun run(oneTemplate(c.fields));
    EXPECT_EQ(run.messages(c.messages), c.expected);
}

} // namespace codectest
