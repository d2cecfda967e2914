/*
 * Checks the file output used for decoded records. All bytes written reach the file once the
 * output is destroyed, including small and large records that are each flushed. A flush made after
 * the flush interval has passed writes through at once. Open truncates an existing file and fails
 * on a missing folder.
 */
#include "src/receivers/file_output.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using receivers::FileOutput;

TEST(FileOutput, EverythingWrittenReachesTheFileWhenItCloses)
{
    testfast::TempDir dir;
    const std::string path = dir.file("out.json");
    std::string expected;
    {
        FileOutput out;
        ASSERT_TRUE(out.open(path));
        // For k=9 the size is 70000 bytes, for k=3 it is 3000 and for k=4 it is 10. The fill
        // letter is 'a'+k%26, so neighbouring records differ and a misplaced block would show.
        for (int k = 0; k < 200; ++k) {
            // records below and above 1 KiB, and blocks of records above 64 KiB, each flushed
            // as the formatters do
            const size_t size = k % 10 == 9 ? 70000 : k % 2 ? 3000 : 10;
            const std::string record(size, static_cast<char>('a' + k % 26));
            out << record << std::endl;
            expected += record + "\n";
        }
    }
    EXPECT_EQ(testfast::readFile(path), expected);
}

TEST(FileOutput, AFlushAfterTheIntervalReachesTheFile)
{
    testfast::TempDir dir;
    const std::string path = dir.file("out.json");
    FileOutput out;
    ASSERT_TRUE(out.open(path));
    out << "first" << std::flush;
    // Waiting one interval plus 20 ms puts the second flush past the interval, so both records
    // must be in the file while it is still open.
    std::this_thread::sleep_for(FileOutput::kFlushInterval + std::chrono::milliseconds(20));
    out << "second" << std::flush;
    EXPECT_EQ(testfast::readFile(path), "firstsecond");
}

TEST(FileOutput, OpenTruncatesAndFailsOnAMissingFolder)
{
    testfast::TempDir dir;
    const std::string path = dir.write("out.json", "earlier output");
    {
        FileOutput out;
        ASSERT_TRUE(out.open(path));
        EXPECT_TRUE(out.is_open());
    }
    // The earlier contents are gone even though nothing was written, so open truncated the file.
    EXPECT_EQ(testfast::readFile(path), "");
    FileOutput missing;
    EXPECT_FALSE(missing.open(dir.file("no/such/folder/out.json")));
    EXPECT_FALSE(missing.is_open());
    EXPECT_FALSE(missing.good());
}

} // namespace
