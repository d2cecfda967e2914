// Runs the built program, its memory capped, on a message that needs more memory than the
// cap: templates within the field limit, and a sequence whose 65,536 entries of 1,000 constant
// fields each cost no byte of the message.
#include "support/fast_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// L3 holds ten references to L2 ... to L0's ten constant fields: 1,000 fields.
std::string Templates()
{
    std::string xml = "<templates><template name=\"L0\">";
    for (int n = 0; n < 10; ++n) {
        xml += "<uInt32 name=\"F" + std::to_string(n) + "\"><constant value=\"7\"/></uInt32>";
    }
    xml += "</template>";
    for (int level = 1; level <= 3; ++level) {
        xml += "<template name=\"L" + std::to_string(level) + "\">";
        for (int n = 0; n < 10; ++n) {
            xml += "<templateRef name=\"L" + std::to_string(level - 1) + "\"/>";
        }
        xml += "</template>";
    }
    return xml
        + "<template name=\"T\" id=\"1\"><sequence name=\"S\"><templateRef name=\"L3\"/></sequence></template>"
          "</templates>";
}

TEST(OutOfMemory, DecodingThatRunsOutOfMemoryEndsWithItsErrorLineAndStatusOne)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime does not start under a memory cap, and ends the program itself when "
                    "memory runs out; the assembler and logger tests cover this path there";
#endif
    testfast::TempDir dir;
    dir.write("t.xml", Templates());
    testfast::FastWriter w;
    w.le32(1).pmap({ true }).u(1).u(65536);
    dir.write("x.dump", w.str());
    const auto r = testfast::runBrenwick(
        { "decode", "--file", "x.dump", "--bin_dump", "--templates", "t.xml" }, dir.path().string(), 60, 128 << 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "std::exception: std::bad_alloc\n");
}

} // namespace
