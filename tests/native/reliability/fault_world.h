// One debug session's world for a fault: the driver on the fake platform,
// the IDE, and a simulated probe behind a line with its own clock
// (late_line.h). A fault can be aimed at one request (the probe's aim, the
// line's look at every written report) and at one wait for the link lock,
// which another thread then holds until that wait has given up.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/forwarding_platform.h"
#include "simprobe/plain_memory_target.h"
#include "tests/common/driver_on_simulated_probe.h"
#include "tests/native/support/late_line.h"

namespace zelkar::reliability {

// Takes the link lock on a thread of its own and keeps it until told to let
// go; both calls return once it is done.
class LockHolder {
public:
    explicit LockHolder(Platform& platform) : platform_(platform), thread_([this] { Run(); }) {}
    ~LockHolder() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // False when the lock could not be had (it is held by the caller).
    bool Seize(MutexHandle mutex) {
        std::unique_lock lock(mutex_);
        mutex_to_take_ = mutex;
        state_ = State::Seizing;
        changed_.notify_all();
        changed_.wait(lock, [&] { return state_ == State::Holding || state_ == State::Idle; });
        return state_ == State::Holding;
    }
    void LetGo() {
        std::unique_lock lock(mutex_);
        if (state_ != State::Holding) return;
        state_ = State::LettingGo;
        changed_.notify_all();
        changed_.wait(lock, [&] { return state_ == State::Idle; });
    }

private:
    enum class State { Idle, Seizing, Holding, LettingGo };
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return quit_ || state_ == State::Seizing || state_ == State::LettingGo; });
            if (quit_) return;
            if (state_ == State::Seizing) {
                const MutexHandle mutex = mutex_to_take_;
                lock.unlock();
                const bool held = platform_.waitMutex(mutex, 5000) != MutexWait::NotObtained;
                lock.lock();
                held_ = held ? mutex : kNoMutex;
                state_ = held ? State::Holding : State::Idle;
            } else {
                platform_.releaseMutex(held_);
                held_ = kNoMutex;
                state_ = State::Idle;
            }
            changed_.notify_all();
        }
    }

    Platform& platform_;
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Idle;
    MutexHandle mutex_to_take_ = kNoMutex;
    MutexHandle held_ = kNoMutex;
    bool quit_ = false;
    std::thread thread_;
};

// The fake platform as the driver sees it, counting the waits for the link
// lock. One of them can be aimed at: just before it another thread takes
// the lock, and lets it go as soon as that wait has given up.
class LockAimPlatform final : public ForwardingPlatform {
public:
    explicit LockAimPlatform(FakePlatform& fake) : ForwardingPlatform(fake), fake_(fake), holder_(fake) {}

    // The nth wait from now (1: the next) meets the lock held; 0: none.
    void AimAtWait(int nth) {
        waits_ = 0;
        aimedWait_ = nth;
    }
    int Waits() const { return waits_; }
    int FailedWaits() const { return failedWaits_; }
    unsigned LongestWaitMs() const { return longestWaitMs_; }
    bool AimMissed() const { return aimMissed_; }

    MutexWait waitMutex(MutexHandle mutex, unsigned timeoutMs) override {
        longestWaitMs_ = std::max(longestWaitMs_.load(), timeoutMs);
        const bool aimed = ++waits_ == aimedWait_;
        if (aimed && !holder_.Seize(mutex)) aimMissed_ = true;
        const MutexWait wait = fake_.waitMutex(mutex, timeoutMs);
        if (aimed) holder_.LetGo();
        if (wait == MutexWait::NotObtained) ++failedWaits_;
        return wait;
    }

private:
    FakePlatform& fake_;
    LockHolder holder_;
    std::atomic<int> waits_{0};
    std::atomic<int> aimedWait_{0};
    std::atomic<int> failedWaits_{0};
    std::atomic<unsigned> longestWaitMs_{0};
    std::atomic<bool> aimMissed_{false};
};

// Memory contents every probe of a world starts with, so that a fresh
// probe after an unplug holds the same truth.
inline void FillTarget(sim::Target& target) {
    auto code = target.Code();
    for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 7 + 3);
    auto xdata = target.Xdata();
    for (std::size_t i = 0; i < xdata.size(); ++i) xdata[i] = static_cast<std::uint8_t>(i * 5 + 11);
    auto iram = target.Iram();
    for (std::size_t i = 0; i < iram.size(); ++i) iram[i] = static_cast<std::uint8_t>(0xC0 ^ i);
    auto sfr = target.Sfr();
    for (std::size_t i = 0; i < sfr.size(); ++i) sfr[i] = static_cast<std::uint8_t>(i * 3 + 0x21);
    target.SetPc(0x0100);
}

// The shared set-up with the lock-aiming platform and the late line; the
// cells and an empty option string handed over, no session yet.
struct World {
    World() : session(Setup()) { FillTarget(probe->GetTarget()); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // A probe plugged in next to the others, with the same memory.
    std::shared_ptr<sim::SimulatedProbe> AddProbe() {
        auto added = bus.AddProbe(Settings());
        FillTarget(added->GetTarget());
        return added;
    }
    sim::PlainMemoryTarget& Target() { return static_cast<sim::PlainMemoryTarget&>(probe->GetTarget()); }
    TargetAddress TruePc() { return SpaceAddress(kSpaceCode, Target().Pc()); }
    // The time the session has spent waiting: reports and drains on the
    // line's clock, sleeps on the platform's.
    std::uint64_t VirtualMs() const { return line.NowMs() + fake.SleptMs(); }

private:
    sim::ProbeSettings Settings() {
        sim::ProbeSettings settings;
        settings.identity.path = "sim:zelkar-probe-" + std::to_string(probesAdded_++);
        return settings;
    }
    testing::SimulatedProbeSetup Setup() {
        testing::SimulatedProbeSetup setup;
        setup.probe = Settings();
        setup.platform = [](FakePlatform& under) { return std::make_unique<LockAimPlatform>(under); };
        setup.line = [this](const ZelkarHidPort& busPort) {
            line_ = std::make_unique<testing::LateLine>(busPort);
            return line_->Port();
        };
        setup.options = "";
        setup.start = false;
        return setup;
    }

    // Before the session: its line and probe names come from here.
    int probesAdded_ = 0;
    std::unique_ptr<testing::LateLine> line_;

public:
    testing::DriverOnSimulatedProbe session;
    FakePlatform& fake = session.fake;
    LockAimPlatform& platform = session.Over<LockAimPlatform>();
    Driver& driver = session.driver;
    host::FakeHost& host = session.host;
    sim::SimulatedHidBus& bus = session.bus;
    std::shared_ptr<sim::SimulatedProbe>& probe = session.probe;
    testing::LateLine& line = *line_;
};

}  // namespace zelkar::reliability
