// Pushing breakpoints to the probe around a go, and weighing a stop.
#include "tests/native/exec/exec_fixture.h"

namespace zelkar {
namespace {

using BreakpointSyncTest = testing::ExecFixture;

TEST_F(BreakpointSyncTest, TwoPushesSendOnceAndARemoveWithoutAPushSendsNothing) {
    host.AddBreakpoint(kBreakExec, true, 0xFF000110);
    EXPECT_TRUE(driver.SyncBreakpoints(SyncDirection::Remove, kNoGoUntil));
    EXPECT_TRUE(driver.SyncBreakpoints(SyncDirection::Push, kNoGoUntil));
    EXPECT_TRUE(driver.SyncBreakpoints(SyncDirection::Push, kNoGoUntil));
    EXPECT_TRUE(driver.SyncBreakpoints(SyncDirection::Remove, kNoGoUntil));
    EXPECT_EQ(BreakpointRequests(), (std::vector<std::string>{"set 0110", "clear 0110"}));
}

TEST_F(BreakpointSyncTest, AConditionalBreakpointIsCountedAndNothingIsSent) {
    host.AddBreakpoint(kBreakExec, true, 0xFF000110);
    host.AddBreakpoint(kBreakConditional, true, 0xFF000120);
    host.AddBreakpoint(kBreakAccess, false, 0x01000000);
    EXPECT_TRUE(driver.SyncBreakpoints(SyncDirection::Push, kNoGoUntil));
    EXPECT_EQ(driver.breaks.condBreakCount, 1);
    EXPECT_EQ(driver.breaks.accessBreakCount, 0);
    EXPECT_TRUE(driver.breaks.breaksOnProbe);
    EXPECT_TRUE(BreakpointRequests().empty());
}

TEST_F(BreakpointSyncTest, OnlyEnabledExecutionBreakpointsArePushedAndTheGoUntilOwnerFound) {
    host.AddBreakpoint(kBreakExec, false, 0xFF000110);
    auto& owner = host.AddBreakpoint(kBreakExec, true, 0xFF000120);
    host.AddBreakpoint(kBreakExec, true, 0xFF000130);
    EXPECT_TRUE(driver.SyncBreakpoints(SyncDirection::Push, 0xFF000120));
    EXPECT_EQ(BreakpointRequests(), (std::vector<std::string>{"set 0120", "set 0130"}));
    EXPECT_EQ(driver.breaks.runUntilOwner, &owner);
}

TEST_F(BreakpointSyncTest, CheckStopCountsDownTheFirstRecordAtTheAddress) {
    auto& first = host.AddBreakpoint(kBreakExec, true, 0xFF000110, 3);
    auto& second = host.AddBreakpoint(kBreakExec, true, 0xFF000110, 3);
    EXPECT_EQ(driver.CheckStop(0xFF000110), StopVerdict::GoOn);
    EXPECT_EQ(first.passCount, 2);
    EXPECT_EQ(second.passCount, 3);
    EXPECT_EQ(driver.CheckStop(0xFF000110), StopVerdict::GoOn);
    EXPECT_EQ(driver.CheckStop(0xFF000110), StopVerdict::StayStopped);
    EXPECT_EQ(driver.CheckStop(0x01000110), StopVerdict::NoBreakpoint) << "all 32 bits must match";
}

TEST_F(BreakpointSyncTest, ABreakpointWithACommandRunsItOnEveryHitAndNeverStops) {
    host.AddBreakpoint(kBreakExec, true, 0xFF000110, 1, "printf(\"hit\")\n");
    for (int hit = 0; hit < 3; ++hit) EXPECT_EQ(driver.CheckStop(0xFF000110), StopVerdict::GoOn);
    EXPECT_EQ(host.CommandLines(), std::vector<std::string>(3, "printf(\"hit\")\n"));
}

TEST_F(BreakpointSyncTest, WithoutAListThereAreNoBreakpoints) {
    driver.host.breakpointListCell = nullptr;
    EXPECT_FALSE(driver.IsExecBreakpoint(0xFF000100));
    EXPECT_EQ(driver.CheckStop(0xFF000100), StopVerdict::NoBreakpoint);
    EXPECT_TRUE(driver.SyncBreakpoints(SyncDirection::Push, kNoGoUntil));
}

}  // namespace
}  // namespace zelkar
