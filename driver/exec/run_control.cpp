// AG_GoStep: stop, step, go until an address, go, and a plain refresh.
#include "driver/exec/stop_pc.h"
#include "driver/host/driver.h"
#include "driver/link/gbk_texts.h"
#include "driver/host/guards.h"

namespace zelkar {

namespace {
const char kNotRealTime[] = "Application does not run in real time because of conditional breakpoint(s) !\n";
}  // namespace

// After the target may have moved: everything the program may have written
// (XDATA, upper IDATA) is stale. Registers are always read from the probe.
void Driver::AfterRunInvalidate() {
    std::lock_guard lock(targetStateMutex_);
    shadow.InvalidateShadow(IdataAddress(0x80), 128);
    shadow.InvalidateShadow(XdataAddress(0), 0x10000);
}

void Driver::WritePcToHost() {
    std::lock_guard lock(targetStateMutex_);
    if (host.hostPcCell != nullptr) *host.hostPcCell = registers.pc;  // skipped when never handed over
}

// A request for N instructions steps N of them, ending early only on a stop
// request or a step that did not complete: what a user asking for N expects.
void Driver::StepInstructions(std::uint32_t count) {
    for (; count != 0 && !flags.stopRequested; --count) {
        if (probe.StepCmd() != ProbeResult::Done) break;
    }
}

std::uint32_t Driver::AG_GoStep(std::uint32_t code, std::uint32_t count, void* request) {
    if (RefusedBySession(*this)) return 0;
    std::uint32_t result = 0;
    const std::uint32_t action = CodeOf(code);
    if (action == kGoStepStep || action == kGoStepGoUntil || action == kGoStepGo) {
        // Marked before anything else: a stop from now on is for this run.
        const std::lock_guard lock(runMutex_);
        flags.runInProgress = true;
    }
    switch (action) {
        case kGoStepStop:
            // Only a step or go in progress takes the stop; with none, nothing
            // is left pending to swallow the next one. Decided under the run
            // mutex, so that a run ending meanwhile either takes the stop or
            // is over before it is weighed.
            {
                const std::lock_guard lock(runMutex_);
                if (flags.runInProgress) flags.stopRequested = true;
            }
            if (link.acquireLink()) {
                flags.targetRunning = false;
                link.releaseLink();
                AfterRunInvalidate();
                result = 1;
            } else if (!flags.targetRunning) {
                AfterRunInvalidate();
            }
            break;
        case kGoStepStep:
            flags.targetRunning = true;
            StepInstructions(count);
            flags.stopRequested = false;
            AfterRunInvalidate();
            flags.targetRunning = false;
            break;
        case kGoStepGoUntil:
        case kGoStepGo: {
            const TargetAddress goUntil =
                action == kGoStepGo || request == nullptr
                    ? kNoGoUntil
                    : static_cast<TargetAddress>(static_cast<AddressRecord*>(request)->address);
            flags.targetRunning = true;
            RunTarget(goUntil);
            flags.stopRequested = false;
            AfterRunInvalidate();
            flags.targetRunning = false;
            break;
        }
        default:
            ReadAllRegisters();
            WritePcToHost();
            return 0;
    }
    // A stop's thread and the go's thread both end here; a stop that met a
    // run leaves the refresh to the run's own end. The run counts as in
    // progress until its last exchange: a session end waits for that.
    std::lock_guard lock(targetStateMutex_);
    history.historyCount = 0;
    const bool ownRun = action != kGoStepStop;
    if (flags.sessionClosed) {
        NotifySessionEnd();
    } else if (ownRun || !flags.runInProgress) {
        RefreshRegisters();
        WritePcToHost();
    }
    if (ownRun) EndRun();
    return result;
}

void Driver::EndRun() {
    {
        const std::lock_guard lock(runMutex_);
        flags.runInProgress = false;
        // A stop that came during the closing exchanges (the register
        // refresh) was for this run, which is over: it must not stay pending
        // and swallow the next step or go.
        flags.stopRequested = false;
    }
    runEnded_.notify_all();
}

// Session end while a step or go runs on another thread: stop it and wait
// until it has left the driver, bounded by a report's time-out, a status
// poll and the lock wait.
void Driver::StopRunAndWait() {
    if (!flags.runInProgress) return;
    flags.stopRequested = true;
    if (link.acquireLink()) {
        flags.targetRunning = false;
        link.releaseLink();
    }
    std::unique_lock lock(runMutex_);
    runEnded_.wait_for(lock, std::chrono::milliseconds(kRunEndWaitMs), [&] { return !flags.runInProgress; });
}

// The PC a stop left is out of date after a reset or a failed read: it is
// read again before a go decides whether to step off a breakpoint.
void Driver::RefreshStalePc() {
    if (!flags.stopPcStale) return;
    if (TargetAddress pc = 0; probe.ReadPC(pc) == ProbeResult::Done) {
        stopPc = pc;
        flags.stopPcStale = false;
    }
}

// The last refresh's PC is taken before the exchange: the target state
// lock is never taken while the link lock is held.
TargetAddress Driver::ReadStopPc() {
    const TargetAddress lastRefreshed = CachedPc();
    TargetAddress pc = 0;
    const ProbeResult read = probe.ReadPC(pc);
    return PcToWeigh(read, pc, lastRefreshed);
}

void Driver::RunTarget(TargetAddress goUntil) {
    breaks.runUntilOwner = nullptr;
    if (flags.stopRequested) {
        flags.stopRequested = false;
        return;  // a stop that came first: the target is not started
    }
    CountSteppedBreakpoints();
    auto singleStepping = [&] { return breaks.condBreakCount != 0 || breaks.accessBreakCount != 0; };
    if (singleStepping()) {
        hostChannel.Print("%s", kNotRealTime);
    } else {
        // The probe holds five: with more enabled, or a go-until address that
        // would be the sixth, the target is not started at all.
        const bool untilNeedsSlot = goUntil != kNoGoUntil && !IsExecBreakpoint(goUntil);
        if (EnabledExecBreakpoints() + (untilNeedsSlot ? 1 : 0) > kHwBreakpointSlots) {
            hostChannel.Print("%s", texts::kTooManyHwBreakpoints);
            flags.stopRequested = false;
            return;
        }
        RefreshStalePc();
        if (IsExecBreakpoint(stopPc)) probe.StepCmd();  // leave the breakpoint the target stands on
        if (!SyncBreakpoints(SyncDirection::Push, goUntil)) {
            flags.stopRequested = false;
            return;
        }
    }
    while (!flags.stopRequested) {
        if (IsExecBreakpoint(goUntil) || singleStepping()) {
            // Without a probe nothing will ever move: answer at once, as a
            // go does, instead of stepping until the user presses stop.
            if (probe.StepCmd() == ProbeResult::NoDevice) break;
            AfterRunInvalidate();
            // The step moved the target: weigh where it is now, not where the
            // last go stopped, or a stepped run could never stop at a breakpoint.
            stopPc = ReadStopPc();
            if (CheckStop(stopPc) == StopVerdict::StayStopped) break;
            if (IsExecBreakpoint(stopPc) || singleStepping()) continue;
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
            if (probe.ClearHwBreakpoint(breaks.tempBreak) != ProbeResult::Done) KeepOnProbe(goUntil);
            breaks.runUntilOwner = nullptr;
        }
        if (flags.sessionClosed) break;  // the session's end takes what was pushed off the probe
        stopPc = ReadStopPc();
        if (CheckStop(stopPc) != StopVerdict::GoOn) break;
    }
    SyncBreakpoints(SyncDirection::Remove, goUntil);
}

}  // namespace zelkar
