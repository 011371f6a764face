// Whether the target runs, and running it in slices. A go does not run the
// target by itself: every status poll lets it run one slice of at most N
// instructions, so a run is deterministic and needs no thread.
//
// Before each instruction the PC is compared with the hardware breakpoints;
// a match stops the target without executing that instruction. The first
// instruction after a go is exempt, so a go from a breakpoint address leaves
// it. The check after the last instruction of a slice is made in the same
// slice, so the poll on which the PC reaches a breakpoint already reports the
// stop.
#pragma once

#include <cstdint>

#include "simprobe/hardware_breakpoints.h"
#include "simprobe/target.h"

namespace zelkar::sim {

enum class StopReason { None, Breakpoint, Halt, Reset, Connect };

class RunControl {
public:
    void Go();
    void Stop(StopReason reason);
    bool Running() const { return running_; }
    StopReason LastStop() const { return lastStop_; }

    // Runs at most 'instructions' instructions while the target runs.
    void RunSlice(Target& target, const HardwareBreakpoints& breakpoints, unsigned instructions);

private:
    bool running_ = false;
    bool leavingStart_ = false;
    StopReason lastStop_ = StopReason::None;
};

}  // namespace zelkar::sim
