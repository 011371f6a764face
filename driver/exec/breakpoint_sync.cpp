// The breakpoints around a go: pushed to the probe before, removed after,
// and each stop weighed against the IDE's list.
#include "driver/host/driver.h"

namespace zelkar {

// A host that never handed over its list has no breakpoints.
BreakpointRecord* Driver::FirstBreakpoint() const {
    return host.breakpointListCell != nullptr ? *host.breakpointListCell : nullptr;
}

bool Driver::IsExecBreakpoint(TargetAddress address) const {
    for (const BreakpointRecord* record = FirstBreakpoint(); record != nullptr; record = record->next) {
        if (IsEnabledExec(*record) && record->address == address) return true;
    }
    return false;
}

// A pass count at or below 0 counts as 1: the breakpoint stops at its hit,
// and no count below 1 is ever written into the IDE's record.
StopVerdict Driver::CheckStop(TargetAddress address) {
    for (BreakpointRecord* record = FirstBreakpoint(); record != nullptr; record = record->next) {
        if (!IsEnabledExec(*record) || record->address != address) continue;
        if (record->passCount <= 1) {
            if (record->command == nullptr) return StopVerdict::StayStopped;
            hostChannel.CallHost(kCallbackCommandLine, const_cast<char*>(record->command));
            return StopVerdict::GoOn;
        }
        record->passCount -= 1;  // written back into the IDE's record
        return StopVerdict::GoOn;
    }
    return StopVerdict::NoBreakpoint;
}

std::uint32_t Driver::EnabledExecBreakpoints() const {
    std::uint32_t count = 0;
    for (const BreakpointRecord* record = FirstBreakpoint(); record != nullptr; record = record->next) {
        if (IsEnabledExec(*record)) ++count;
    }
    return count;
}

// Counted from the IDE's list at every go, as the five-breakpoint limit is:
// the list may have changed since the last one.
void Driver::CountSteppedBreakpoints() {
    breaks.condBreakCount = 0;
    breaks.accessBreakCount = 0;
    for (const BreakpointRecord* record = FirstBreakpoint(); record != nullptr; record = record->next) {
        if (!IsEnabled(*record)) continue;
        if (KindOf(*record) == kBreakConditional) ++breaks.condBreakCount;
        if (KindOf(*record) == kBreakAccess) ++breaks.accessBreakCount;
    }
}

// Pushes every enabled execution breakpoint, or none: a push that fails
// takes back what it had set. Removing takes off what was pushed. What an
// earlier removal could not take off comes off before a push, and at every
// removal.
bool Driver::SyncBreakpoints(SyncDirection direction, TargetAddress goUntil) {
    CountSteppedBreakpoints();
    const bool push = direction == SyncDirection::Push;
    if (push && breaks.breaksOnProbe) return true;  // already there
    breaks.breaksOnProbe = push;
    RemovePushedBreakpoints();
    if (!push) return true;
    // Breakpoints the probe cannot check are evaluated by single steps.
    if (breaks.condBreakCount != 0 || breaks.accessBreakCount != 0) return true;
    for (const BreakpointRecord* record = FirstBreakpoint(); record != nullptr; record = record->next) {
        if (!IsEnabledExec(*record)) continue;
        if (record->address == goUntil) breaks.runUntilOwner = record;
        if (breaks.pushedCount == kHwBreakpointSlots || probe.SetHwBreakpoint(*record) != ProbeResult::Done) {
            RemovePushedBreakpoints();
            breaks.breaksOnProbe = false;
            return false;
        }
        breaks.pushed[breaks.pushedCount++] = record->address;
    }
    return true;
}

// A breakpoint whose clear did not go out is still on the probe: it stays
// listed, to be taken off at the next chance (the next go, session end).
void Driver::RemovePushedBreakpoints() {
    std::uint32_t left = 0;
    for (std::uint32_t i = 0; i < breaks.pushedCount; ++i) {
        BreakpointRecord record{};
        record.address = breaks.pushed[i];
        if (probe.ClearHwBreakpoint(record) != ProbeResult::Done) breaks.pushed[left++] = breaks.pushed[i];
    }
    breaks.pushedCount = left;
}

void Driver::KeepOnProbe(TargetAddress address) {
    if (breaks.pushedCount < kHwBreakpointSlots) breaks.pushed[breaks.pushedCount++] = address;
}

}  // namespace zelkar
