// A stop arriving on another host thread while a go polls the probe: the
// hand-over through the link lock and the flags (run it under
// ThreadSanitizer too).
#include <atomic>
#include <thread>

#include "tests/native/exec/exec_fixture.h"

namespace zelkar {
namespace {

using StopFromAnotherThreadTest = testing::ExecFixture;

TEST_F(StopFromAnotherThreadTest, TheGoHaltsTheTargetAndBothCallsEnd) {
    target().SetJump(0x0180, 0x0100);  // runs until stopped
    platform.onSleep = [](unsigned) { std::this_thread::yield(); };
    std::atomic<std::uint32_t> stopResult{99};
    std::thread stopper([&] {
        while (!driver.flags.targetRunning) std::this_thread::yield();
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

}  // namespace
}  // namespace zelkar
