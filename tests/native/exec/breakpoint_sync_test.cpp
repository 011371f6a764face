// Pushing breakpoints to the probe around a go, and weighing a stop.
#include "tests/native/exec/exec_fixture.h"

namespace zelkar {
namespace {

using BreakpointSyncTest = testing::ExecFixture;

// Checks how the host's breakpoint list reaches the probe before a go and comes off after it, and
// what the driver decides when the target stops. Sync pushes or removes the whole set and
// remembers whether it has been pushed, so repeated calls cost no traffic. CheckStop looks the
// stop address up in the list and answers whether to stay stopped, go on or treat it as no
// breakpoint. The requests are read from the wire in order, so a missing or extra one fails as
// well.
TEST_F(BreakpointSyncTest, TwoPushesSendOnceAndARemoveWithoutAPushSendsNothing) {
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110));
    EXPECT_TRUE(driver.breakpoints.Sync(SyncDirection::Remove, kNoGoUntil));
    EXPECT_TRUE(driver.breakpoints.Sync(SyncDirection::Push, kNoGoUntil));
    EXPECT_TRUE(driver.breakpoints.Sync(SyncDirection::Push, kNoGoUntil));
    EXPECT_TRUE(driver.breakpoints.Sync(SyncDirection::Remove, kNoGoUntil));
    EXPECT_EQ(BreakpointRequests(), (std::vector<std::string>{"set 0110", "clear 0110"}));
}

// A push sets all or nothing: when a later set fails, the go does not start
// and the breakpoints set before it come off again.
TEST_F(BreakpointSyncTest, AGoWhosePushFailsPartWayTakesBackWhatItSet) {
    for (const TargetAddress address : {CodeAddress(0x0110), CodeAddress(0x0120), CodeAddress(0x0130)}) {
        host.AddBreakpoint(kBreakExec, true, address);
    }
    probe->FailNextWrites(1, 31, 3);  // the stale PC's query and two sets go through
    Go();
    // Address 0130 has no clear because its set never went through; only what was really set is
    // taken back.
    EXPECT_EQ(BreakpointRequests(), (std::vector<std::string>{"set 0110", "set 0120", "clear 0110", "clear 0120"}));
    EXPECT_TRUE(probe->Breakpoints().empty());
    EXPECT_EQ(Count(testing::kGoRequest), 0u) << "the target was not started";

    // Emptied so that the next list holds the second go alone. That go sends all three sets only
    // if the failed push did not leave the driver believing that they were already on the probe.
    probe->ClearRecord();
    Go();
    EXPECT_EQ(BreakpointRequests(),
              (std::vector<std::string>{"set 0110", "set 0120", "set 0130", "clear 0110", "clear 0120", "clear 0130"}))
        << "the next go pushes all three again";
    // The run starts at 0x0100, so the lowest of the three addresses is reached first.
    EXPECT_EQ(host.pcCell, CodeAddress(0x0110));
}

TEST_F(BreakpointSyncTest, AConditionalBreakpointIsCountedAndNothingIsSent) {
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110));
    host.AddBreakpoint(kBreakConditional, true, CodeAddress(0x0120));
    host.AddBreakpoint(kBreakAccess, false, XdataAddress(0));
    // One enabled conditional breakpoint holds back the whole push, even the plain one at 0x0110,
    // and Sync still reports success. The disabled access breakpoint is not counted.
    EXPECT_TRUE(driver.breakpoints.Sync(SyncDirection::Push, kNoGoUntil));
    EXPECT_EQ(driver.breaks.condBreakCount, 1);
    EXPECT_EQ(driver.breaks.accessBreakCount, 0);
    // Set although nothing was sent: it stands for a completed push, not for requests on the wire.
    EXPECT_TRUE(driver.breaks.breaksOnProbe);
    EXPECT_TRUE(BreakpointRequests().empty());
}

TEST_F(BreakpointSyncTest, OnlyEnabledExecutionBreakpointsArePushedAndTheGoUntilOwnerFound) {
    host.AddBreakpoint(kBreakExec, false, CodeAddress(0x0110));
    auto& owner = host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0120));
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0130));
    EXPECT_TRUE(driver.breakpoints.Sync(SyncDirection::Push, CodeAddress(0x0120)));
    // The go-until address has a breakpoint of its own, so it is set once, not twice.
    EXPECT_EQ(BreakpointRequests(), (std::vector<std::string>{"set 0120", "set 0130"}));
    // The owner is the record in the host's list itself, hence the comparison of addresses.
    EXPECT_EQ(driver.breaks.runUntilOwner, &owner);
}

TEST_F(BreakpointSyncTest, CheckStopCountsDownTheFirstRecordAtTheAddress) {
    auto& first = host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110), 3);
    auto& second = host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110), 3);
    // A pass count of 3 stops on the third hit: 3 to 2 and 2 to 1 go on, and the last one stays
    // stopped. The second record at the same address is never touched.
    EXPECT_EQ(driver.breakpoints.CheckStop(CodeAddress(0x0110)), StopVerdict::GoOn);
    EXPECT_EQ(first.passCount, 2);
    EXPECT_EQ(second.passCount, 3);
    EXPECT_EQ(driver.breakpoints.CheckStop(CodeAddress(0x0110)), StopVerdict::GoOn);
    EXPECT_EQ(driver.breakpoints.CheckStop(CodeAddress(0x0110)), StopVerdict::StayStopped);
    EXPECT_EQ(driver.breakpoints.CheckStop(XdataAddress(0x0110)), StopVerdict::NoBreakpoint)
        << "all 32 bits must match";
}

TEST_F(BreakpointSyncTest, ABreakpointWithACommandRunsItOnEveryHitAndNeverStops) {
    // With a pass count of 1 a plain breakpoint would stop at the first hit; the command makes
    // each hit go on instead.
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0110), 1, "printf(\"hit\")\n");
    for (int hit = 0; hit < 3; ++hit) EXPECT_EQ(driver.breakpoints.CheckStop(CodeAddress(0x0110)), StopVerdict::GoOn);
    EXPECT_EQ(host.CommandLines(), std::vector<std::string>(3, "printf(\"hit\")\n"));
}

TEST_F(BreakpointSyncTest, WithoutAListThereAreNoBreakpoints) {
    driver.host.breakpointListCell = nullptr;
    EXPECT_FALSE(driver.breakpoints.IsExecBreakpoint(CodeAddress(0x0100)));
    EXPECT_EQ(driver.breakpoints.CheckStop(CodeAddress(0x0100)), StopVerdict::NoBreakpoint);
    // A missing list counts as an empty one, so the push succeeds and would not hold up a go.
    EXPECT_TRUE(driver.breakpoints.Sync(SyncDirection::Push, kNoGoUntil));
}

}  // namespace
}  // namespace zelkar
