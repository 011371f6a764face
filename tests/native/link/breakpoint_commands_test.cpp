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
    EXPECT_EQ(driver.probe.SetHwBreakpoint(At(CodeAddress(0x01ABCD))), 1);
    EXPECT_EQ(driver.probe.ClearHwBreakpoint(At(CodeAddress(0x01ABCD))), 1);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 02 0C 00 CD AB 00 00", "00 02 0D 00 CD AB 00 00"}));
}

TEST_F(BreakpointCommandsTest, TheSixthIsRefusedAndTheCountNeverGoesBelowZero) {
    for (std::uint16_t i = 0; i < 6; ++i) driver.probe.SetHwBreakpoint(At(kCodeSpace | (0x100 + i)));
    EXPECT_EQ(probe->WrittenReports().size(), 5u) << "the sixth sends nothing";
    EXPECT_EQ(driver.probe.hwBreakpointCount, 5);
    for (int i = 0; i < 6; ++i) driver.probe.ClearHwBreakpoint(At(kCodeSpace | 0x100));
    EXPECT_EQ(host.OutputTexts(),
              (std::vector<std::string>{"totalBp: 1\n", "totalBp: 2\n", "totalBp: 3\n", "totalBp: 4\n", "totalBp: 5\n",
                                        "断点个数大于5个！\n", "totalBp: 4\n", "totalBp: 3\n", "totalBp: 2\n",
                                        "totalBp: 1\n", "totalBp: 0\n", "totalBp: 0\n"}));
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

// A breakpoint whose clear failed used to be forgotten while it stayed on
// the probe, for every later go, and the next session, to meet.
TEST_F(BreakpointCommandsTest, ABreakpointWhoseClearFailedComesOffAtTheNextChance) {
    struct Case {
        const char* name;
        bool goUntil;  // the breakpoint is the go-until address's temporary one
        bool thenSessionEnd;
    };
    for (const Case& c : {Case{"IDE's, session end", false, true}, Case{"IDE's, next go", false, false},
                          Case{"go-until's, session end", true, true}, Case{"go-until's, next go", true, false}}) {
        ASSERT_EQ(driver.AG_Init(kInitStartSession, nullptr), 0u) << c.name;
        probe->GetTarget().SetPc(0x0100);
        if (!c.goUntil) host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110));
        probe->AimFaultsAt(sim::RequestClass::Breakpoint, sim::ProbeCommand::ClearBreakpoint);
        probe->FailNextWrites(1);
        AddressRecord until{CodeAddress(0x0110), 0, 0};
        driver.AG_GoStep(c.goUntil ? 3 : 4, 0, &until);
        ASSERT_EQ(host.pcCell, CodeAddress(0x0110)) << c.name;
        host.ClearBreakpoints();
        if (c.thenSessionEnd) {
            driver.AG_Init(kInitEndSession, nullptr);
        } else {
            AddressRecord next{CodeAddress(0x0120), 0, 0};
            driver.AG_GoStep(kGoStepGoUntil, 0, &next);
            EXPECT_EQ(host.pcCell, CodeAddress(0x0120)) << c.name;
        }
        EXPECT_TRUE(probe->Breakpoints().empty()) << c.name;
        probe->ClearFaults();
        driver.AG_Init(kInitEndSession, nullptr);
    }
}

}  // namespace
}  // namespace zelkar
