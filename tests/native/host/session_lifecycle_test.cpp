// Session start, reset and end with a probe on the link.
#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

using SessionLifecycleTest = testing::ProbeFixture;

TEST_F(SessionLifecycleTest, StartMapsMemoryConnectsAndRegistersTheWindowBeforeTheCommandLine) {
    EXPECT_EQ(driver.AG_Init(kInitStartSession | 0xFF, nullptr), 0u);  // any item of the group
    EXPECT_EQ(driver.shadow.SegmentsInUse(), 3u);
    ASSERT_EQ(host.callbacks.size(), 2u);
    EXPECT_EQ(host.callbacks[0].code, kCallbackRegisterWindow);
    EXPECT_EQ(host.callbacks[1].commandLine, "U $\n");
    EXPECT_TRUE(probe->Connected());
}

TEST_F(SessionLifecycleTest, AFailedStartMapsMemoryButRegistersNothing) {
    probe->Unplug();
    EXPECT_EQ(driver.AG_Init(kInitStartSession, nullptr), 1u);
    EXPECT_EQ(driver.shadow.SegmentsInUse(), 3u);
    EXPECT_TRUE(host.callbacks.empty());
    EXPECT_FALSE(host.registerWindow.has_value());
}

TEST_F(SessionLifecycleTest, EndLeavesDebugModeOnlyWhenADownloadLeftItEntered) {
    driver.AG_Init(kInitStartSession, nullptr);
    probe->ClearRecord();
    driver.AG_Init(kInitEndSession, nullptr);
    EXPECT_TRUE(probe->Record().empty());

    driver.AG_Init(kInitStartSession, nullptr);
    driver.probe.EnterDebugMode();
    probe->ClearRecord();
    driver.AG_Init(kInitEndSession, nullptr);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 02 00 02 00 00 00"}));
    EXPECT_FALSE(driver.flags.debugModeEntered);
}

// Debug mode used to count as left before the leave request went out: one
// that could not be written was never tried again and the probe stayed in it.
TEST_F(SessionLifecycleTest, ALeaveThatFailedAtTheDownloadsEndIsTriedAgainAtSessionEnd) {
    host.HandOverOptions("");
    ASSERT_EQ(driver.AG_Init(kInitStartSession, nullptr), 0u);
    std::vector<std::uint8_t> bytes(0x80, 0x5A);
    host.SetImage({ImageRecord{CodeAddress(0x0000), static_cast<std::uint32_t>(bytes.size()), bytes.data(),
                               static_cast<std::uint32_t>(bytes.size())}});
    ASSERT_EQ(driver.AG_Init(kInitPrepareDownload, nullptr), 0u);
    probe->AimFaultsAt(sim::RequestClass::Control, sim::ProbeCommand::DebugMode, sim::kDebugLeave);
    probe->FailNextWrites(1);
    EXPECT_EQ(driver.AG_Init(kInitRunDownload, nullptr), 0u);
    ASSERT_TRUE(probe->InDebugMode()) << "the leave did not go out";
    EXPECT_TRUE(driver.flags.debugModeEntered);
    probe->ClearRecord();
    driver.AG_Init(kInitEndSession, nullptr);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 02 00 02 00 00 00"}));
    EXPECT_FALSE(probe->InDebugMode());
    EXPECT_FALSE(driver.flags.debugModeEntered);
}

TEST_F(SessionLifecycleTest, EndReleasesMapLinkAndLockAndTellsTheHost) {
    driver.AG_Init(kInitStartSession, nullptr);
    driver.AG_Init(kInitEndSession, nullptr);
    EXPECT_EQ(driver.shadow.SegmentsInUse(), 0u);
    EXPECT_FALSE(driver.link.DeviceOpen());
    EXPECT_EQ(driver.link.linkMutex, kNoMutex);
    EXPECT_EQ(host.SessionEndMessages(), 1);
    driver.AG_Init(kInitEndSession, nullptr);  // a second end finds nothing to release
    EXPECT_EQ(bus.StrayHandleCalls(), 0u);
    EXPECT_EQ(platform.MutexesOpen(), 0);
}

// A reset used to leave the stop's PC marked current.
TEST_F(SessionLifecycleTest, ResetMarksThePcStaleWithoutReadingIt) {
    driver.AG_Init(kInitStartSession, nullptr);
    driver.registers.stopPcStale = false;
    probe->ClearRecord();
    driver.AG_Init(kInitResetTarget, nullptr);
    EXPECT_TRUE(driver.registers.stopPcStale);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 01 00 03 00 00 00"})) << "no register reads yet";
}

// Breakpoints pushed in one session used to stay on the probe, and the next
// session's first go skipped its push and stopped at a deleted breakpoint.
TEST_F(SessionLifecycleTest, NothingOfOneSessionsRunStateReachesTheNext) {
    driver.AG_Init(kInitStartSession, nullptr);
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0120));
    ASSERT_TRUE(driver.breakpoints.Sync(SyncDirection::Push, kNoGoUntil));  // as a go left them on a failure
    driver.breaks.markedBreakCount = 4;
    driver.AG_Init(kInitEndSession, nullptr);
    EXPECT_TRUE(probe->Breakpoints().empty()) << "taken off at the end";
    EXPECT_EQ(driver.probe.hwBreakpointCount, 0);

    host.ClearBreakpoints();
    driver.AG_Init(kInitStartSession, nullptr);
    EXPECT_FALSE(driver.breaks.breaksOnProbe);
    EXPECT_EQ(driver.breaks.markedBreakCount, 0u);
    EXPECT_EQ(driver.breaks.pushedCount, 0u);
    EXPECT_FALSE(driver.flags.stopRequested);
}

}  // namespace
}  // namespace zelkar
