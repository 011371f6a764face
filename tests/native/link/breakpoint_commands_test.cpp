// The probe's hardware breakpoints and their count.
#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

class BreakpointCommandsTest : public testing::ProbeFixture {
protected:
    void SetUp() override { Connect(); }
    static BreakpointRecord At(TargetAddress address) {
        BreakpointRecord record{};
        record.address = address;
        return record;
    }
};

TEST_F(BreakpointCommandsTest, SetAndClearSendTheLow16BitsOfTheAddress) {
    EXPECT_EQ(driver.probe.SetHwBreakpoint(At(0xFF01ABCD)), 1);
    EXPECT_EQ(driver.probe.ClearHwBreakpoint(At(0xFF01ABCD)), 1);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 02 0C 00 CD AB 00 00", "00 02 0D 00 CD AB 00 00"}));
}

TEST_F(BreakpointCommandsTest, TheSixthIsRefusedAndTheCountNeverGoesBelowZero) {
    for (std::uint16_t i = 0; i < 6; ++i) driver.probe.SetHwBreakpoint(At(kCodeSpace | (0x100 + i)));
    EXPECT_EQ(probe->WrittenReports().size(), 5u) << "the sixth sends nothing";
    EXPECT_EQ(driver.probe.hwBreakpointCount, 5);
    for (int i = 0; i < 6; ++i) driver.probe.ClearHwBreakpoint(At(kCodeSpace | 0x100));
    EXPECT_EQ(host.OutputTexts(), (std::vector<std::string>{"totalBp: 1\n", "totalBp: 2\n", "totalBp: 3\n", "totalBp: 4\n",
                                               "totalBp: 5\n", "断点个数大于5个！\n", "totalBp: 4\n", "totalBp: 3\n",
                                               "totalBp: 2\n", "totalBp: 1\n", "totalBp: 0\n", "totalBp: 0\n"}));
}

TEST_F(BreakpointCommandsTest, SixthRefusedAnswersZeroAndAClearAdmitsAnother) {
    for (int i = 0; i < 5; ++i) ASSERT_EQ(driver.probe.SetHwBreakpoint(At(kCodeSpace | i)), 1);
    EXPECT_EQ(driver.probe.SetHwBreakpoint(At(kCodeSpace | 9)), 0);
    driver.probe.ClearHwBreakpoint(At(kCodeSpace | 0));
    EXPECT_EQ(driver.probe.SetHwBreakpoint(At(kCodeSpace | 9)), 1);
}

TEST_F(BreakpointCommandsTest, AFailedRequestKeepsTheChangedCount) {
    probe->FailNextWrites(1);
    EXPECT_EQ(driver.probe.SetHwBreakpoint(At(kCodeSpace | 1)), 0);
    EXPECT_EQ(driver.probe.hwBreakpointCount, 1);
    driver.link.closeHidDevice();
    EXPECT_EQ(driver.probe.ClearHwBreakpoint(At(kCodeSpace | 1)), 0);
    EXPECT_EQ(driver.probe.hwBreakpointCount, 0);
}

}  // namespace
}  // namespace zelkar
