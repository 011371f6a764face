// Session start, reset and end with a probe on the link.
#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

using SessionLifecycleTest = testing::ProbeFixture;

TEST_F(SessionLifecycleTest, StartMapsMemoryConnectsAndRegistersTheWindowBeforeTheCommandLine) {
    EXPECT_EQ(driver.AG_Init(0x01FF, nullptr), 0u);
    EXPECT_EQ(driver.shadow.SegmentsInUse(), 3u);
    ASSERT_EQ(host.callbacks.size(), 2u);
    EXPECT_EQ(host.callbacks[0].code, 3u);
    EXPECT_EQ(host.callbacks[1].commandLine, "U $\n");
    EXPECT_TRUE(probe->Connected());
}

TEST_F(SessionLifecycleTest, AFailedStartMapsMemoryButRegistersNothing) {
    probe->Unplug();
    EXPECT_EQ(driver.AG_Init(0x0100, nullptr), 1u);
    EXPECT_EQ(driver.shadow.SegmentsInUse(), 3u);
    EXPECT_TRUE(host.callbacks.empty());
    EXPECT_FALSE(host.registerWindow.has_value());
}

TEST_F(SessionLifecycleTest, EndLeavesDebugModeOnlyWhenADownloadLeftItEntered) {
    driver.AG_Init(0x0100, nullptr);
    probe->ClearRecord();
    driver.AG_Init(0x040C, nullptr);
    EXPECT_TRUE(probe->Record().empty());

    driver.AG_Init(0x0100, nullptr);
    driver.probe.EnterDebugMode();
    probe->ClearRecord();
    driver.AG_Init(0x040C, nullptr);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 02 00 02 00 00 00"}));
    EXPECT_FALSE(driver.flags.debugModeEntered);
}

TEST_F(SessionLifecycleTest, EndReleasesMapLinkAndLockAndTellsTheHost) {
    driver.AG_Init(0x0100, nullptr);
    driver.AG_Init(0x040C, nullptr);
    EXPECT_EQ(driver.shadow.SegmentsInUse(), 0u);
    EXPECT_FALSE(driver.link.DeviceOpen());
    EXPECT_EQ(driver.link.linkMutex, kNoMutex);
    EXPECT_EQ(host.SessionEndMessages(), 1);
    driver.AG_Init(0x040C, nullptr);  // a second end finds nothing to release
    EXPECT_EQ(bus.StrayHandleCalls(), 0u);
    EXPECT_EQ(platform.MutexesOpen(), 0);
}

TEST_F(SessionLifecycleTest, ResetNeitherRefreshesNorInvalidatesTheRegisters) {
    driver.AG_Init(0x0100, nullptr);
    driver.flags.registersValid = true;
    probe->ClearRecord();
    driver.AG_Init(0x040D, nullptr);
    EXPECT_TRUE(driver.flags.registersValid);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 01 00 03 00 00 00"})) << "no register reads";
}

}  // namespace
}  // namespace zelkar
