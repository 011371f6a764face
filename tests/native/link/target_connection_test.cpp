// Connecting at session start: the lock, the probe, the greeting, and the
// warning when no probe is there.
#include "tests/native/support/link_fixture.h"
#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

using TargetConnectionTest = testing::LinkFixture;

// InitTarget() runs here without a Connect() before it, so lock and device come from the call
// under test. The greeting is the single report of a start.
TEST_F(TargetConnectionTest, ProbePresentSendsExactlyTheGreeting) {
    EXPECT_EQ(commands.InitTarget(), ProbeResult::Done);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 01 00 01 00 00 00"}));
    EXPECT_TRUE(probe->ReadReports().empty()) << "no answer is read";
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(platform.ErrorLog().empty());
}

// The failure is reported twice over, as a log line for the file and as one box for the user. The
// style 0x30 is the Windows warning icon with an OK button.
TEST_F(TargetConnectionTest, NoProbeWarnsOnce) {
    probe->Unplug();
    EXPECT_EQ(commands.InitTarget(), ProbeResult::NoDevice);
    EXPECT_EQ(platform.ErrorLog(), (std::vector<std::string>{"InitTarget error \r\n"}));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "没有找到仿真器，请检查！");
    EXPECT_EQ(host.boxes[0].caption, "警告");
    EXPECT_EQ(host.boxes[0].style, 0x30u);
    EXPECT_FALSE(link.DeviceOpen());
    EXPECT_NE(link.linkMutex, kNoMutex) << "the lock exists after a failed start";
}

// A probe that was found but can't be greeted gets a log line with the error code and no box,
// since the text of the box would be untrue.
TEST_F(TargetConnectionTest, GreetingThatCannotBeWrittenIsLoggedWithTheErrorCode) {
    probe->FailNextWrites(1, 31);
    EXPECT_EQ(commands.InitTarget(), ProbeResult::NotWritten);
    EXPECT_EQ(platform.ErrorLog(), (std::vector<std::string>{"InitTarget error:lastError: 31\r\n"}));
    EXPECT_TRUE(host.boxes.empty());
}

// The second call finds a lock and an open device already there. One mutex and one open handle
// afterwards show that nothing was opened on top of them.
TEST_F(TargetConnectionTest, ConnectingAgainLeaksNeitherHandleNorMutex) {
    ASSERT_EQ(commands.InitTarget(), ProbeResult::Done);
    ASSERT_EQ(commands.InitTarget(), ProbeResult::Done);
    EXPECT_EQ(platform.MutexesOpen(), 1);
    EXPECT_EQ(bus.OpenIds(), 1u);
}

using SessionConnectionTest = testing::ProbeFixture;

TEST_F(SessionConnectionTest, NoProbeWarnsInABoxOwnedByTheHostWindow) {
    probe->Unplug();
    // AG_Init() answers 1 when the session did not start and 0 when it did.
    EXPECT_EQ(driver.AG_Init(kInitStartSession, nullptr), 1u);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "没有找到仿真器，请检查！");
    EXPECT_EQ(host.boxes[0].owner, host.kWindow);
}

TEST_F(SessionConnectionTest, SessionStartRunsTheCommandLineOnlyWhenConnected) {
    EXPECT_EQ(driver.AG_Init(kInitStartSession, nullptr), 0u);
    EXPECT_EQ(host.CommandLines(), (std::vector<std::string>{"U $\n"}));
    driver.AG_Init(kInitEndSession, nullptr);
    probe->Unplug();
    // Drops the callbacks of the first start, so the empty check below speaks for the start
    // without a probe.
    host.callbacks.clear();
    EXPECT_EQ(driver.AG_Init(kInitStartSession, nullptr), 1u);
    EXPECT_TRUE(host.CommandLines().empty());
    EXPECT_EQ(host.boxes.size(), 1u);
}

// After the first end no device handle and no mutex are left. The second end must find nothing to
// release, which the count of stray handle calls proves.
TEST_F(SessionConnectionTest, SessionEndReleasesTheLinkOnceAndTwoEndsAreHarmless) {
    driver.AG_Init(kInitStartSession, nullptr);
    driver.AG_Init(kInitEndSession, nullptr);
    EXPECT_EQ(bus.OpenIds(), 0u);
    EXPECT_EQ(platform.MutexesOpen(), 0);
    driver.AG_Init(kInitEndSession, nullptr);
    EXPECT_EQ(bus.StrayHandleCalls(), 0u) << "nothing released twice";
    EXPECT_EQ(platform.MutexesOpen(), 0);
}

TEST_F(SessionConnectionTest, ResetSendsTheResetRequestAndRunsTheCommandLine) {
    driver.AG_Init(kInitStartSession, nullptr);
    // Clears the greeting and the first command line, leaving only what the reset itself sends and
    // asks for.
    probe->ClearRecord();
    host.callbacks.clear();
    EXPECT_EQ(driver.AG_Init(kInitResetTarget, nullptr), 0u);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 01 00 03 00 00 00"}));
    EXPECT_EQ(host.CommandLines(), (std::vector<std::string>{"U $\n"}));
}

// Neither the failed start nor the missing probe keeps the reset from asking for "U $". The result
// of the reset is left open here.
TEST_F(SessionConnectionTest, ResetWithoutAProbeStillRunsTheCommandLine) {
    probe->Unplug();
    driver.AG_Init(kInitStartSession, nullptr);
    host.callbacks.clear();
    driver.AG_Init(kInitResetTarget, nullptr);
    EXPECT_EQ(host.CommandLines(), (std::vector<std::string>{"U $\n"}));
}

}  // namespace
}  // namespace zelkar
