// A stop arriving on another host thread while a go polls the probe: the
// hand-over through the link lock and the flags (run it under
// ThreadSanitizer too).
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/native/exec/exec_fixture.h"

namespace zelkar {
namespace {

using StopFromAnotherThreadTest = testing::ExecFixture;

TEST_F(StopFromAnotherThreadTest, TheGoHaltsTheTargetAndBothCallsEnd) {
    target().SetJump(0x0180, 0x0100);  // runs until stopped
    // The poll period is the stop's chance at the lock: while a stop is on its
    // way, the sleeping go waits for it (a real poll sleeps 300 ms).
    platform.onSleep = [&](unsigned) {
        for (int i = 0; i < 2000 && driver.flags.stopRequested && driver.flags.targetRunning; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::atomic<std::uint32_t> stopResult{99};
    std::thread stopper([&] {
        while (!probe->Running()) std::this_thread::yield();  // the go request is out
        stopResult = driver.AG_GoStep(1, 0, nullptr);
    });
    EXPECT_EQ(Go(), 0u);
    stopper.join();
    EXPECT_EQ(stopResult, 1u);
    EXPECT_EQ(Count(testing::kHaltRequest), 1u);
    EXPECT_FALSE(probe->Running());
    EXPECT_FALSE(driver.flags.targetRunning);
    EXPECT_FALSE(driver.flags.stopRequested);
    EXPECT_GE(host.pcCell, 0xFF000100u);
    EXPECT_LE(host.pcCell, 0xFF000180u);
}

TEST_F(StopFromAnotherThreadTest, AStopThatLandsBeforeTheFirstPollIsNotLost) {
    target().SetJump(0x0180, 0x0100);
    // The stop comes after the run loop looked for one and before the go
    // request went out, which sets targetRunning again.
    bool stopped = false;
    platform.onSleep = [&](unsigned) {
        if (stopped) return;
        stopped = true;
        driver.flags.stopRequested = true;
        ASSERT_TRUE(driver.link.acquireLink());
        driver.flags.targetRunning = false;
        driver.link.releaseLink();
        driver.flags.targetRunning = true;  // as the go request had it
    };
    Go();
    EXPECT_EQ(Count(testing::kHaltRequest), 1u);
    EXPECT_FALSE(probe->Running());
}

}  // namespace
}  // namespace zelkar
