#include "simprobe/run_control.h"

namespace zelkar::sim {

void RunControl::Go() {
    running_ = true;
    leavingStart_ = true;
    lastStop_ = StopReason::None;
}

void RunControl::Stop(StopReason reason) {
    if (running_) lastStop_ = reason;
    running_ = false;
}

void RunControl::RunSlice(Target& target, const HardwareBreakpoints& breakpoints, unsigned instructions) {
    for (unsigned executed = 0; running_; ++executed) {
        if (!leavingStart_ && breakpoints.Contains(target.Pc())) {
            Stop(StopReason::Breakpoint);
            return;
        }
        if (executed == instructions) return;
        target.Step();
        leavingStart_ = false;
    }
}

}  // namespace zelkar::sim
