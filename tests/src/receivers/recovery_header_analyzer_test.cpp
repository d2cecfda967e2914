/*
 * Checks that the recovery header analyser reads each four-byte little-endian header from the
 * source and passes the number to the object it holds through SetSeqNum. NumberSink records each
 * number it is given.
 */
#include "src/receivers/recovery_header_analyzer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/quiet_consumer.h"

namespace {

struct NumberSink
{
    std::vector<uint32_t> numbers;
    void SetSeqNum(uint32_t n) { numbers.push_back(n); }
};

TEST(RecoveryHeaderAnalyzer, HandsTheLittleEndianNumberToTheRestorer)
{
    auto sink = std::make_shared<NumberSink>();
    receivers::RecoveryHeaderAnalyzer<std::shared_ptr<NumberSink>> analyzer(sink, 4);
    testfast::MemorySource source(std::string("\x10\x27\x00\x00\xff\xff\xff\xff\x01", 9));
    size_t blockSize = 0;
    bool skip = false;
    EXPECT_TRUE(analyzer.analyzeHeader(source, blockSize, skip));
    EXPECT_TRUE(analyzer.analyzeHeader(source, blockSize, skip));
    // the source runs dry inside the header: nothing is handed on
    EXPECT_FALSE(analyzer.analyzeHeader(source, blockSize, skip));
    EXPECT_EQ(sink->numbers, (std::vector<uint32_t> { 10000, 0xffffffffu }));
    // None of the three calls changes either output argument.
    EXPECT_EQ(blockSize, 0u);
    EXPECT_FALSE(skip);
}

} // namespace
