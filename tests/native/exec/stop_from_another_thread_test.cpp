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
        stopResult = driver.AG_GoStep(kGoStepStop, 0, nullptr);
    });
    EXPECT_EQ(Go(), 0u);
    stopper.join();
    EXPECT_EQ(stopResult, 1u);
    EXPECT_EQ(Count(testing::kHaltRequest), 1u);
    EXPECT_FALSE(probe->Running());
    EXPECT_FALSE(driver.flags.targetRunning);
    EXPECT_FALSE(driver.flags.stopRequested);
    EXPECT_GE(host.pcCell, CodeAddress(0x0100));
    EXPECT_LE(host.pcCell, CodeAddress(0x0180));
}

TEST_F(StopFromAnotherThreadTest, AStopThatLandsBeforeTheFirstPollIsNotLost) {
    target().SetJump(0x0180, 0x0100);
    // The stop export runs on another thread before the first poll, and the
    // go request, sent at the same moment, marks the target running again
    // over the stop's mark: the pending stop must still halt it.
    bool stopped = false;
    std::uint32_t stopResult = 99;
    platform.onSleep = [&](unsigned) {
        if (stopped) return;
        stopped = true;
        std::thread([&] { stopResult = driver.AG_GoStep(kGoStepStop, 0, nullptr); }).join();
        driver.flags.targetRunning = true;
    };
    Go();
    EXPECT_EQ(stopResult, 1u);
    EXPECT_EQ(Count(testing::kHaltRequest), 1u);
    EXPECT_FALSE(probe->Running());
}

}  // namespace
}  // namespace zelkar

namespace zelkar {
namespace {

class RunAndOtherThreadsTest : public testing::ExecFixture {
protected:
    // The go runs until stopped; its polls wait (in real time) while the
    // test's other thread has something to do.
    void RunUntilStopped() {
        target().SetJump(0x0180, 0x0100);
        platform.onSleep = [&](unsigned) {
            for (int i = 0; i < 2000 && !otherDone && driver.flags.targetRunning; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
    }
    std::atomic<bool> otherDone{false};
};

// Memory reads from another thread used to be admitted as soon as a stop
// cleared targetRunning, while the go's thread still sent its halt and
// breakpoint removals through the same request report.
TEST_F(RunAndOtherThreadsTest, ReadsWaitUntilTheGoHasFinishedItsClosingExchanges) {
    RunUntilStopped();
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x01F0));  // pushed, never reached
    std::atomic<int> admitted{0}, refused{0};
    std::thread other([&] {
        while (!probe->Running()) std::this_thread::yield();
        driver.AG_GoStep(kGoStepStop, 0, nullptr);
        std::uint8_t byte[64];
        while (driver.flags.runInProgress) {
            AddressRecord request{CodeAddress(0x0100), 0, 64};
            const bool done = driver.AG_MemAcc(kMemRead, byte, &request, 64) == 0;
            // Admitted while the go was in the driver before and after the
            // call: the read went between its exchanges.
            if (done && driver.flags.runInProgress) ++admitted;
            if (!done) ++refused;
        }
        otherDone = true;
    });
    EXPECT_EQ(Go(), 0u);
    other.join();
    EXPECT_EQ(admitted, 0) << "no read while the go was still in the driver";
    EXPECT_EQ(probe->IgnoredRequests(), 0u) << "every request went out whole";
    EXPECT_TRUE(probe->Breakpoints().empty());
    std::uint8_t byte[64];
    AddressRecord request{CodeAddress(0x0100), 0, 64};
    EXPECT_EQ(driver.AG_MemAcc(kMemRead, byte, &request, 64), 0u) << "admitted once the go returned";
}

// Session end used to free the map, the lock and the device under a go
// still polling on another thread.
TEST_F(RunAndOtherThreadsTest, SessionEndStopsAGoAndWaitsForIt) {
    RunUntilStopped();
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x01F0));
    std::thread ender([&] {
        while (!probe->Running()) std::this_thread::yield();
        driver.AG_Init(kInitEndSession, nullptr);
        otherDone = true;
    });
    Go();
    ender.join();
    EXPECT_FALSE(driver.flags.runInProgress);
    EXPECT_FALSE(probe->Running()) << "halted before the end";
    EXPECT_TRUE(probe->Breakpoints().empty()) << "nothing left on the probe";
    EXPECT_FALSE(driver.link.DeviceOpen());
    EXPECT_EQ(platform.MutexesOpen(), 0);
    EXPECT_EQ(driver.shadow.SegmentsInUse(), 0u);
}

// A go that does not leave (its poll's sleep never returns) is waited for
// 4 s and no longer: the session then ends without it and the host is told,
// and the go, returning at last, finds everything released.
TEST_F(RunAndOtherThreadsTest, SessionEndWaitsFourSecondsForAGoThatDoesNotEnd) {
    target().SetJump(0x0180, 0x0100);
    std::atomic<bool> sleeping{false}, release{false};
    platform.onSleep = [&](unsigned) {
        sleeping = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::thread go([&] { Go(); });
    while (!sleeping) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    driver.AG_Init(kInitEndSession, nullptr);
    const auto waited = std::chrono::steady_clock::now() - start;
    const bool goStillIn = driver.flags.runInProgress;
    const int toldAtTheEnd = host.SessionEndMessages();
    release = true;
    go.join();
    EXPECT_GE(waited, std::chrono::milliseconds(4000)) << "the session end gave the go its 4 s";
    EXPECT_TRUE(goStillIn) << "the go had not left when the session ended";
    EXPECT_FALSE(driver.flags.runInProgress);
    EXPECT_EQ(toldAtTheEnd, 1);
    EXPECT_FALSE(driver.link.DeviceOpen());
    EXPECT_EQ(platform.MutexesOpen(), 0);
}

}  // namespace
}  // namespace zelkar

namespace zelkar {
namespace {

// Many hand-overs in a row, as a user pressing go and stop: every stop gets
// the lock, the target halts at the go's next poll, and a reader on a third
// thread is refused while the go runs and served after it. Under
// ThreadSanitizer this is where a race in the hand-over would show.
TEST_F(RunAndOtherThreadsTest, AThousandGoAndStopCyclesEachHaltWithinOnePoll) {
    target().SetJump(0x0180, 0x0100);
    constexpr int kCycles = 1000;
    std::atomic<int> cycle{-1}, stoppedCycle{-1};
    std::atomic<bool> quit{false};
    int pollsAfterStop = 0;
    // A poll's sleep lasts until the stop has come (a real poll sleeps 300 ms).
    platform.onSleep = [&](unsigned) {
        if (stoppedCycle == cycle) ++pollsAfterStop;
        for (int i = 0; i < 2000 && stoppedCycle != cycle && driver.flags.targetRunning; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    std::atomic<int> stopResults{0};
    // Once a go and its stop have returned, the reader is given a turn: the
    // read it then starts must be served, whatever the machine's load.
    std::atomic<int> readTurn{-1}, readTurnDone{-1}, turnsRefused{0};
    std::thread stopper([&] {
        for (int seen = 0; seen < kCycles && !quit;) {
            if (cycle.load() != seen || !probe->Running()) {
                std::this_thread::yield();
                continue;
            }
            stopResults += static_cast<int>(driver.AG_GoStep(kGoStepStop, 0, nullptr));
            stoppedCycle = seen++;
        }
    });
    std::thread reader([&] {
        std::uint8_t bytes[16];
        while (!quit) {
            const int turn = readTurn;
            AddressRecord request{CodeAddress(0x0100), 0, 16};
            const bool served = driver.AG_MemAcc(kMemRead, bytes, &request, 16) == 0;
            if (turn != readTurnDone) {
                if (!served) ++turnsRefused;
                readTurnDone = turn;
            }
            std::this_thread::yield();
        }
    });
    // Only a guard against a hang: nothing is asserted on how long it took.
    auto waitFor = [](auto done) {
        for (int wait = 0; wait < 600000 && !done(); ++wait) std::this_thread::sleep_for(std::chrono::microseconds(50));
        return done();
    };
    int slowStops = 0, stillRunning = 0, unserved = 0;
    for (int i = 0; i < kCycles; ++i) {
        pollsAfterStop = 0;
        cycle = i;
        Go();
        if (pollsAfterStop > 1) ++slowStops;
        if (probe->Running()) ++stillRunning;
        // The stop call has returned and the reader has its turn before the
        // next go, as a memory window's refresh after a stop.
        bool turnTaken = waitFor([&] { return stoppedCycle == i; });
        if (turnTaken) {
            readTurn = i;
            turnTaken = waitFor([&] { return readTurnDone == i; });
        }
        if (!turnTaken) ++unserved;
    }
    quit = true;
    stopper.join();
    reader.join();
    EXPECT_EQ(stopResults, kCycles) << "every stop had the lock within 1000 ms";
    EXPECT_EQ(slowStops, 0) << "a go went on polling after its stop";
    EXPECT_EQ(stillRunning, 0);
    EXPECT_EQ(unserved, 0) << "a stop or the reader's turn never came";
    EXPECT_EQ(turnsRefused, 0) << "a read after a go and its stop was refused";
    EXPECT_EQ(probe->IgnoredRequests(), 0u) << "no request was torn by another thread's";
    EXPECT_FALSE(driver.flags.stopRequested) << "no stop left pending";
}

}  // namespace
}  // namespace zelkar
