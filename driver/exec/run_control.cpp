#include "driver/exec/run_control.h"

#include <chrono>

#include "driver/link/gbk_texts.h"

namespace zelkar {

namespace {
const char kNotRealTime[] = "Application does not run in real time because of conditional breakpoint(s) !\n";
}  // namespace

// Everything the program may have written (XDATA, upper IDATA) is stale.
// Registers are always read from the probe.
void RunControl::AfterRunInvalidate() {
    std::lock_guard lock(p_.targetState);
    p_.shadow.InvalidateShadow(IdataAddress(0x80), 128);
    p_.shadow.InvalidateShadow(XdataAddress(0), 0x10000);
}

void RunControl::BeginRun() {
    const std::lock_guard lock(runMutex_);
    p_.flags.runInProgress = true;
}

void RunControl::EndRun() {
    {
        const std::lock_guard lock(runMutex_);
        p_.flags.runInProgress = false;
        // A stop that came during the closing exchanges (the register
        // refresh) was for this run, which is over: it must not stay pending
        // and swallow the next step or go.
        p_.flags.stopRequested = false;
    }
    runEnded_.notify_all();
}

// Only a step or go in progress takes the stop; with none, nothing is left
// pending to swallow the next one. Decided under the run mutex, so that a
// run ending meanwhile either takes the stop or is over before it is weighed.
bool RunControl::Stop() {
    {
        const std::lock_guard lock(runMutex_);
        if (p_.flags.runInProgress) p_.flags.stopRequested = true;
    }
    if (p_.link.acquireLink()) {
        p_.flags.targetRunning = false;
        p_.link.releaseLink();
        AfterRunInvalidate();
        return true;
    }
    if (!p_.flags.targetRunning) AfterRunInvalidate();
    return false;
}

void RunControl::Step(std::uint32_t count) {
    p_.flags.targetRunning = true;
    for (; count != 0 && !p_.flags.stopRequested; --count) {
        if (p_.probe.StepCmd() != ProbeResult::Done) break;
    }
    p_.flags.stopRequested = false;
    AfterRunInvalidate();
    p_.flags.targetRunning = false;
}

void RunControl::Go(TargetAddress goUntil) {
    p_.flags.targetRunning = true;
    RunTarget(goUntil);
    p_.flags.stopRequested = false;
    AfterRunInvalidate();
    p_.flags.targetRunning = false;
}

void RunControl::StopAndWait() {
    if (!p_.flags.runInProgress) return;
    p_.flags.stopRequested = true;
    if (p_.link.acquireLink()) {
        p_.flags.targetRunning = false;
        p_.link.releaseLink();
    }
    std::unique_lock lock(runMutex_);
    runEnded_.wait_for(lock, std::chrono::milliseconds(kRunEndWaitMs), [&] { return !p_.flags.runInProgress; });
}

void RunControl::RunTarget(TargetAddress goUntil) {
    BreakpointState& breaks = p_.breaks;
    BreakpointSync& breakpoints = p_.breakpoints;
    ProbeCommands& probe = p_.probe;
    SessionFlags& flags = p_.flags;
    TargetRegisters& registers = p_.registers;
    breaks.runUntilOwner = nullptr;
    if (flags.stopRequested) {
        flags.stopRequested = false;
        return;  // a stop that came first: the target is not started
    }
    breakpoints.CountSteppedBreakpoints();
    if (breakpoints.SingleStepping()) {
        p_.hostChannel.Print("%s", kNotRealTime);
    } else {
        // The probe holds five: with more enabled, or a go-until address that
        // would be the sixth, the target is not started at all.
        const bool untilNeedsSlot = goUntil != kNoGoUntil && !breakpoints.IsExecBreakpoint(goUntil);
        if (breakpoints.EnabledExecBreakpoints() + (untilNeedsSlot ? 1 : 0) > kHwBreakpointSlots) {
            p_.hostChannel.Print("%s", texts::kTooManyHwBreakpoints);
            flags.stopRequested = false;
            return;
        }
        registers.RefreshStalePc();
        // Leave the breakpoint the target stands on.
        if (breakpoints.IsExecBreakpoint(registers.stopPc)) probe.StepCmd();
        if (!breakpoints.Sync(SyncDirection::Push, goUntil)) {
            flags.stopRequested = false;
            return;
        }
    }
    while (!flags.stopRequested) {
        if (breakpoints.IsExecBreakpoint(goUntil) || breakpoints.SingleStepping()) {
            // Without a probe nothing will ever move: answer at once, as a
            // go does, instead of stepping until the user presses stop.
            if (probe.StepCmd() == ProbeResult::NoDevice) break;
            AfterRunInvalidate();
            // The step moved the target: weigh where it is now, not where the
            // last go stopped, or a stepped run could never stop at a breakpoint.
            registers.stopPc = registers.ReadStopPc();
            if (breakpoints.CheckStop(registers.stopPc) == StopVerdict::StayStopped) break;
            if (breakpoints.IsExecBreakpoint(registers.stopPc) || breakpoints.SingleStepping()) continue;
        }
        bool tempBreakSet = false;
        if (breaks.runUntilOwner == nullptr && goUntil != kNoGoUntil) {
            breaks.tempBreak = BreakpointRecord{};
            breaks.tempBreak.flags = kBreakExec | kBreakEnabled;
            breaks.tempBreak.address = goUntil;
            breaks.runUntilOwner = &breaks.tempBreak;
            if (probe.SetHwBreakpoint(breaks.tempBreak) != ProbeResult::Done) {
                breaks.runUntilOwner = nullptr;
                break;  // not started; nothing stays pushed
            }
            tempBreakSet = true;
        }
        probe.GoCmd();
        if (tempBreakSet) {
            if (probe.ClearHwBreakpoint(breaks.tempBreak) != ProbeResult::Done) breakpoints.KeepOnProbe(goUntil);
            breaks.runUntilOwner = nullptr;
        }
        if (flags.sessionClosed) break;  // the session's end takes what was pushed off the probe
        registers.stopPc = registers.ReadStopPc();
        if (breakpoints.CheckStop(registers.stopPc) != StopVerdict::GoOn) break;
    }
    breakpoints.Sync(SyncDirection::Remove, goUntil);
}

}  // namespace zelkar
