// Texts for the IDE's output window.
#include <string>

#include "tests/native/support/driver_fixture.h"

namespace zelkar {
namespace {

class HostOutputTest : public testing::DriverFixture {
protected:
    void SetUp() override { host.HandOverCells(); }
};

TEST_F(HostOutputTest, GoesToTheHostWindowAsOutput) {
    driver.HostOutput("totalBp: %d\n", 3);
    // The test stops here if nothing arrived, since the lines below index the first entry.
    ASSERT_EQ(host.outputs.size(), 1u);
    EXPECT_EQ(host.outputs[0].kind, kMessageOutput);
    EXPECT_EQ(host.outputs[0].text, "totalBp: 3\n");
    EXPECT_EQ(host.messages[0].window, host.kWindow);
    EXPECT_EQ(host.messages[0].message, host.kMessage);
}

// The flag alone changes the kind of the message; no session or probe is involved.
TEST_F(HostOutputTest, UsesTheDebugModeKindWhileTheProbeIsInDebugMode) {
    driver.flags.debugModeEntered = true;
    driver.HostOutput("Flash Erase Done.\n");
    ASSERT_EQ(host.outputs.size(), 1u);
    EXPECT_EQ(host.outputs[0].kind, kMessageOutputDebugMode);
}

TEST_F(HostOutputTest, LongTextsAreCutAt2047Characters) {
    const std::string longText(5000, 'x');
    // The long text goes in as an argument, so the limit is shown to apply to the formatted result
    // and not to the two-character format string.
    driver.HostOutput("%s", longText.c_str());
    ASSERT_EQ(host.outputs.size(), 1u);
    EXPECT_EQ(host.outputs[0].raw.size(), 2047u);
}

TEST_F(HostOutputTest, ChineseTextsTravelAsGbk) {
    // "断点" in code page 936
    driver.HostOutput("%s", "\xB6\xCF\xB5\xE3");
    ASSERT_EQ(host.outputs.size(), 1u);
    // Each character is two bytes in GBK, so four bytes were sent; the text matches this literal
    // only once the host side has decoded them.
    EXPECT_EQ(host.outputs[0].text, "断点");
}

}  // namespace
}  // namespace zelkar
