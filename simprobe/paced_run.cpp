// The probe's own thread for paced targets: while the target runs it runs
// slices of instructions under the probe's mutex (so every request sees it
// between two instructions) and, in real time, sleeps until the wall clock
// has caught up with the chip's.
#include <chrono>

#include "simprobe/simulated_probe.h"

namespace zelkar::sim {

namespace {
// About half a millisecond of chip time at 12 MHz; a halt waits at most that.
constexpr unsigned kRealTimeSlice = 500;
constexpr unsigned kFastestSlice = 20000;
// Further behind than this (a busy host, a debugger), the chip does not race
// to catch up: its time starts afresh from now.
constexpr auto kMaxLag = std::chrono::milliseconds(50);
// A chip that no longer runs instructions (powered down) is looked at again
// after this long.
constexpr auto kStalledWait = std::chrono::milliseconds(1);
}  // namespace

void SimulatedProbe::PacedRunLoop() {
    using WallClock = std::chrono::steady_clock;
    const unsigned slice = pace_ == Pace::RealTime ? kRealTimeSlice : kFastestSlice;
    const double cycleNs = clock_.MachineCycleNs();
    std::unique_lock lock(mutex_);
    for (;;) {
        runnerWake_.wait(lock, [&] { return runnerQuit_ || run_.Running(); });
        if (runnerQuit_) return;
        WallClock::time_point start = WallClock::now();
        double chipNs = 0;
        while (run_.Running() && !runnerQuit_) {
            const uint64_t before = target_->Cycles();
            run_.RunSlice(*target_, breakpoints_, slice);
            const uint64_t ran = target_->Cycles() - before;
            lock.unlock();
            if (ran == 0) {
                std::this_thread::sleep_for(kStalledWait);
            } else if (pace_ == Pace::Fastest) {
                std::this_thread::yield();  // let the host's requests in between slices
            } else if (pace_ == Pace::RealTime) {
                chipNs += static_cast<double>(ran) * cycleNs;
                const WallClock::time_point due = start + std::chrono::nanoseconds(static_cast<std::int64_t>(chipNs));
                const WallClock::time_point now = WallClock::now();
                if (now - due > kMaxLag) {
                    start = now;
                    chipNs = 0;
                } else if (due > now) {
                    std::this_thread::sleep_until(due);
                }
            }
            lock.lock();
        }
    }
}

}  // namespace zelkar::sim
