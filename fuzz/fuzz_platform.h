// The fake platform with one more hook for the stateful fuzzers, and the
// host's stop button that bounds every step and go.
//
// A go ends when the probe says the target stopped or when the host presses
// stop (kGoStepStop, normally from another thread). Where the probe
// never says so, the stop button is pressed after a number of status polls
// (the platform's sleep) or, for runs that do not sleep (single steps under
// conditional breakpoints, a run with no probe open), after a number of
// attempts to take the link lock: just before an exchange, where the stop
// of another thread gets in. A run that still goes on long after the stop
// is a hang.
#pragma once

#include <zelkar/ide_protocol.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "ideside/driver_calls.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/forwarding_platform.h"

namespace zelkar::fuzz {

// Everything goes to a FakePlatform; a hook runs before each wait for a
// mutex (the link lock).
class FuzzPlatform final : public ForwardingPlatform {
public:
    explicit FuzzPlatform(FakePlatform& fake) : ForwardingPlatform(fake), fake_(fake) {}
    FakePlatform& fake() { return fake_; }
    std::function<void()> onWaitMutex;

    MutexWait waitMutex(MutexHandle mutex, unsigned timeoutMs) override {
        if (onWaitMutex) onWaitMutex();
        const MutexWait wait = fake_.waitMutex(mutex, timeoutMs);
        if (wait != MutexWait::NotObtained) ++locksHeld_;
        return wait;
    }
    void releaseMutex(MutexHandle mutex) override {
        if (locksHeld_ > 0) --locksHeld_;
        fake_.releaseMutex(mutex);
    }
    // Mutexes this (the only) thread holds now, counting recursion.
    unsigned LocksHeld() const { return locksHeld_; }

private:
    FakePlatform& fake_;
    unsigned locksHeld_ = 0;
};

class StopButton {
public:
    StopButton(FuzzPlatform& platform, ide::DriverCalls& calls) : platform_(platform), calls_(calls) {
        platform_.fake().onSleep = [this](unsigned) { OnSleep(); };
        platform_.onWaitMutex = [this] { OnWaitMutex(); };
    }
    ~StopButton() {
        platform_.fake().onSleep = nullptr;
        platform_.onWaitMutex = nullptr;
    }
    StopButton(const StopButton&) = delete;
    StopButton& operator=(const StopButton&) = delete;

    // Runs between two status polls of a go, before the button is weighed:
    // the calls of the host's other threads.
    std::function<void()> betweenPolls;

    // A step or go (kGoStepStep to kGoStepGo) about to be called.
    void Begin(unsigned polls, unsigned lockWaits) {
        running_ = true;
        pressed_ = false;
        pollsLeft_ = polls;
        lockWaitsLeft_ = lockWaits;
        lockWaitsAfterPress_ = 0;
    }
    void End() { running_ = false; }
    bool Running() const { return running_; }

    void Press() {
        pressed_ = true;
        inPress_ = true;
        calls_.AG_GoStep(kGoStepStop, 0, nullptr);
        inPress_ = false;
    }

private:
    static constexpr unsigned kLockWaitsAfterPress = 4096;

    void OnSleep() {
        if (!running_ || inPress_ || inBetween_) return;
        if (betweenPolls) {
            inBetween_ = true;
            betweenPolls();
            inBetween_ = false;
        }
        if (!pressed_ && (pollsLeft_ == 0 || --pollsLeft_ == 0)) Press();
    }

    void OnWaitMutex() {
        if (!running_ || inPress_) return;
        if (pressed_) {
            if (++lockWaitsAfterPress_ > kLockWaitsAfterPress) {
                std::fprintf(stderr, "fuzz: a step or go went on long after the stop button\n");
                std::abort();
            }
            return;
        }
        // Another thread's stop gets the lock only while this one does not
        // hold it.
        if (inBetween_ || platform_.LocksHeld() != 0) return;
        if (lockWaitsLeft_ == 0 || --lockWaitsLeft_ == 0) Press();
    }

    FuzzPlatform& platform_;
    ide::DriverCalls& calls_;
    bool running_ = false;
    bool pressed_ = false;
    bool inPress_ = false;
    bool inBetween_ = false;
    unsigned pollsLeft_ = 0;
    unsigned lockWaitsLeft_ = 0;
    unsigned lockWaitsAfterPress_ = 0;
};

}  // namespace zelkar::fuzz
