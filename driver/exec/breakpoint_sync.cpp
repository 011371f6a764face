// The breakpoints around a go: pushed to the probe before, removed after,
// and each stop weighed against the IDE's list.
#include "driver/exec/breakpoint_sync.h"

namespace zelkar {

// A host that never handed over its list has no breakpoints.
BreakpointRecord* BreakpointSync::First() const {
    return host_.breakpointListCell != nullptr ? *host_.breakpointListCell : nullptr;
}

bool BreakpointSync::IsExecBreakpoint(TargetAddress address) const {
    for (const BreakpointRecord* record = First(); record != nullptr; record = record->next) {
        if (IsEnabledExec(*record) && record->address == address) return true;
    }
    return false;
}

// A pass count at or below 0 counts as 1: the breakpoint stops at its hit,
// and no count below 1 is ever written into the IDE's record.
StopVerdict BreakpointSync::CheckStop(TargetAddress address) {
    for (BreakpointRecord* record = First(); record != nullptr; record = record->next) {
        if (!IsEnabledExec(*record) || record->address != address) continue;
        if (record->passCount <= 1) {
            if (record->command == nullptr) return StopVerdict::StayStopped;
            hostChannel_.CallHost(kCallbackCommandLine, const_cast<char*>(record->command));
            return StopVerdict::GoOn;
        }
        record->passCount -= 1;  // written back into the IDE's record
        return StopVerdict::GoOn;
    }
    return StopVerdict::NoBreakpoint;
}

std::uint32_t BreakpointSync::EnabledExecBreakpoints() const {
    std::uint32_t count = 0;
    for (const BreakpointRecord* record = First(); record != nullptr; record = record->next) {
        if (IsEnabledExec(*record)) ++count;
    }
    return count;
}

// Counted from the IDE's list at every go, as the five-breakpoint limit is:
// the list may have changed since the last one.
void BreakpointSync::CountSteppedBreakpoints() {
    state_.condBreakCount = 0;
    state_.accessBreakCount = 0;
    for (const BreakpointRecord* record = First(); record != nullptr; record = record->next) {
        if (!IsEnabled(*record)) continue;
        if (KindOf(*record) == kBreakConditional) ++state_.condBreakCount;
        if (KindOf(*record) == kBreakAccess) ++state_.accessBreakCount;
    }
}

// Pushes every enabled execution breakpoint, or none: a push that fails
// takes back what it had set. Removing takes off what was pushed. What an
// earlier removal could not take off comes off before a push, and at every
// removal.
bool BreakpointSync::Sync(SyncDirection direction, TargetAddress goUntil) {
    CountSteppedBreakpoints();
    const bool push = direction == SyncDirection::Push;
    if (push && state_.breaksOnProbe) return true;  // already there
    state_.breaksOnProbe = push;
    RemovePushed();
    if (!push) return true;
    // Breakpoints the probe cannot check are evaluated by single steps.
    if (SingleStepping()) return true;
    for (const BreakpointRecord* record = First(); record != nullptr; record = record->next) {
        if (!IsEnabledExec(*record)) continue;
        if (record->address == goUntil) state_.runUntilOwner = record;
        if (state_.pushedCount == kHwBreakpointSlots || probe_.SetHwBreakpoint(*record) != ProbeResult::Done) {
            RemovePushed();
            state_.breaksOnProbe = false;
            return false;
        }
        state_.pushed[state_.pushedCount++] = record->address;
    }
    return true;
}

// A breakpoint whose clear did not go out is still on the probe: it stays
// listed, to be taken off at the next chance (the next go, session end).
void BreakpointSync::RemovePushed() {
    std::uint32_t left = 0;
    for (std::uint32_t i = 0; i < state_.pushedCount; ++i) {
        BreakpointRecord record{};
        record.address = state_.pushed[i];
        if (probe_.ClearHwBreakpoint(record) != ProbeResult::Done) state_.pushed[left++] = state_.pushed[i];
    }
    state_.pushedCount = left;
}

void BreakpointSync::KeepOnProbe(TargetAddress address) {
    if (state_.pushedCount < kHwBreakpointSlots) state_.pushed[state_.pushedCount++] = address;
}

}  // namespace zelkar
