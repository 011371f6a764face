/*
 * Holds the run state and executes bounded slices, stopping at breakpoints.
 */
#include "simprobe/run_control.h"

namespace zelkar::sim {

void RunControl::Go() {
    running_ = true;
    leavingStart_ = true;
    lastStop_ = StopReason::None;
}

void RunControl::Stop(StopReason reason) {
    // Keeps the reason that ended the run: a halt sent after a breakpoint stop leaves Breakpoint
    // in place.
    if (running_) lastStop_ = reason;
    running_ = false;
}

void RunControl::RunSlice(Target& target, const HardwareBreakpoints& breakpoints, unsigned instructions) {
    if (!running_) return;
    if (!leavingStart_ && breakpoints.Contains(target.Pc())) {
        Stop(StopReason::Breakpoint);
        return;
    }
    // Returns before leavingStart_ is cleared, since the exempt first instruction has not run yet.
    if (instructions == 0) return;
    const bool atBreakpoint = target.Run(instructions, breakpoints.Addresses());
    leavingStart_ = false;
    if (atBreakpoint || breakpoints.Contains(target.Pc())) Stop(StopReason::Breakpoint);
}

}  // namespace zelkar::sim
