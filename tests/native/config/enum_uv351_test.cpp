/*
 * Checks the hand-over of the IDE's options block: the driver keeps a pointer to the block and
 * parses the option string in it, while the other codes tried answer 0 and change neither.
 */
#include "tests/native/support/driver_fixture.h"

namespace zelkar {
namespace {

using EnumUv351Test = testing::DriverFixture;

TEST_F(EnumUv351Test, TheOptionsBlockIsKeptAndItsOptionStringParsed) {
    EXPECT_EQ(host.HandOverOptions("-S2 -B9600 -O1024"), kFamily8051);
    EXPECT_EQ(driver.host.hostOptionsBlock, host.optionsBlock.data());
    EXPECT_EQ(driver.options, (DriverOptions{2, 9600, 0x400}));
}

TEST_F(EnumUv351Test, OtherCodesChangeNothing) {
    host.HandOverOptions("-S3");
    std::vector<std::uint8_t> otherBlock(2048, 0);
    for (std::uint32_t code : {0u, 1u, 3u, 0x10002u}) {
        EXPECT_EQ(driver.EnumUv351(otherBlock.data(), code), 0u) << code;
        EXPECT_EQ(driver.host.hostOptionsBlock, host.optionsBlock.data());
        // -S3 names just the port; the rest are the parser's defaults.
        EXPECT_EQ(driver.options, (DriverOptions{3, 115200, 0x700}));
    }
}

TEST_F(EnumUv351Test, LibraryLoadHasNoOptionsUntilTheFirstParse) {
    // All zeroes, not the parser's defaults: those appear with the first parse.
    EXPECT_EQ(driver.options, (DriverOptions{0, 0, 0}));
}

}  // namespace
}  // namespace zelkar
