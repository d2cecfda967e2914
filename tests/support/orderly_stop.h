#pragma once
// What a live run shows when it ends on a stop request.
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace testfast {

// Status 0, nothing on standard error, "Try to stop..." and after it "Stopped", the last line.
inline void ExpectOrderlyStop(const ProgramResult& r)
{
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const size_t tryToStop = r.out.find("Try to stop...\n");
    ASSERT_NE(tryToStop, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nStopped\n", tryToStop), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("\nStopped\n")) << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 300));
}

} // namespace testfast
