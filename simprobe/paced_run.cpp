// The probe's own thread for paced targets: while the target runs it runs
// slices of instructions under the probe's mutex (so every request sees it
// between two instructions, and none waits longer than a slice) and, in real
// time, waits until the wall clock has caught up with the chip's; a halt or
// the probe's end cuts the wait short.
#include <algorithm>
#include <chrono>

#include "simprobe/simulated_probe.h"

namespace zelkar::sim {

namespace {
// About half a millisecond of chip time; a halt waits at most that. A slow
// clock runs fewer instructions per slice, at least one.
constexpr std::chrono::nanoseconds kRealTimeSliceTime = std::chrono::microseconds(500);
constexpr unsigned kRealTimeSlice = 500;
constexpr unsigned kFastestSlice = 20000;
// Further behind than this (a busy host, a debugger), the chip does not race
// to catch up: its time starts afresh from now.
constexpr auto kMaxLag = std::chrono::milliseconds(50);
// A chip that no longer runs instructions (powered down) is looked at again
// after this long.
constexpr auto kStalledWait = std::chrono::milliseconds(1);
// However slow the clock, the thread looks at a halt, a reset or the
// probe's end at least this often: one instruction of a 100 Hz chip is
// seconds of chip time, and nothing may wait that long on it.
constexpr auto kLongestWait = std::chrono::milliseconds(10);

unsigned RealTimeSlice(double cycleNs) {
    const double cycles = static_cast<double>(kRealTimeSliceTime.count()) / cycleNs;
    if (!(cycles >= 1)) return 1;
    return cycles >= kRealTimeSlice ? kRealTimeSlice : static_cast<unsigned>(cycles);
}
}  // namespace

void SimulatedProbe::PacedRunLoop() {
    using WallClock = std::chrono::steady_clock;
    const double cycleNs = clock_.MachineCycleNs();
    const unsigned slice = pace_ == Pace::RealTime ? RealTimeSlice(cycleNs) : kFastestSlice;
    std::unique_lock lock(mutex_);
    const auto stopped = [&] { return runnerQuit_ || !run_.Running(); };
    // Waits under the condition, so a request (a halt) gets the lock, and
    // wakes at once when the run ends or the probe goes.
    const auto waitUntil = [&](WallClock::time_point due) {
        for (WallClock::time_point now = WallClock::now(); now < due && !stopped(); now = WallClock::now()) {
            runnerWake_.wait_until(lock, std::min(due, now + kLongestWait), stopped);
        }
    };
    for (;;) {
        runnerWake_.wait(lock, [&] { return runnerQuit_ || run_.Running(); });
        if (runnerQuit_) return;
        WallClock::time_point start = WallClock::now();
        double chipNs = 0;
        while (!stopped()) {
            const uint64_t before = target_->Cycles();
            run_.RunSlice(*target_, breakpoints_, slice);
            const uint64_t ran = target_->Cycles() - before;
            if (ran == 0) {
                waitUntil(WallClock::now() + kStalledWait);
            } else if (pace_ == Pace::RealTime) {
                chipNs += static_cast<double>(ran) * cycleNs;
                const WallClock::time_point due = start + std::chrono::duration_cast<WallClock::duration>(
                                                              std::chrono::duration<double, std::nano>(chipNs));
                const WallClock::time_point now = WallClock::now();
                if (now - due > kMaxLag) {
                    start = now;
                    chipNs = 0;
                } else {
                    waitUntil(due);
                }
            }
            // A chip that did not wait (fastest, or behind the wall clock)
            // lets the host's requests in between slices.
            mutex_.LetWaitersIn(lock);
        }
    }
}

}  // namespace zelkar::sim
