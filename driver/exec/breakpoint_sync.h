// The IDE's breakpoint list around a go: the enabled execution breakpoints
// pushed to the probe before, removed after, and each stop weighed against
// the list.
#pragma once

#include <cstdint>

#include "driver/exec/breakpoints.h"
#include "driver/host/host_cells.h"
#include "driver/link/host_channel.h"
#include "driver/link/probe_commands.h"

namespace zelkar {

class BreakpointSync {
public:
    BreakpointSync(const HostCells& host, BreakpointState& state, ProbeCommands& probe, HostChannel& hostChannel)
        : host_(host), state_(state), probe_(probe), hostChannel_(hostChannel) {}

    // The head of the IDE's list; null from a host that never handed it over.
    BreakpointRecord* First() const;
    bool IsExecBreakpoint(TargetAddress address) const;
    std::uint32_t EnabledExecBreakpoints() const;
    // Counts the conditional and access breakpoints a go single-steps for.
    void CountSteppedBreakpoints();
    // Whether a go single-steps (the last count found such breakpoints).
    bool SingleStepping() const { return state_.condBreakCount != 0 || state_.accessBreakCount != 0; }

    StopVerdict CheckStop(TargetAddress address);
    bool Sync(SyncDirection direction, TargetAddress goUntil);
    void RemovePushed();
    // Lists a breakpoint that stayed on the probe (its clear failed).
    void KeepOnProbe(TargetAddress address);

private:
    const HostCells& host_;
    BreakpointState& state_;
    ProbeCommands& probe_;
    HostChannel& hostChannel_;
};

}  // namespace zelkar
