/*
 * Runs the core for at most a given number of instructions per call, keeping the breakpoint set
 * between calls so that an unchanged list costs one comparison.
 */
#include "simprobe/core8051_target.h"

namespace zelkar::sim {

Core8051Target::Core8051Target() : core_(std::make_unique<sim8051::Core8051>()) {}

bool Core8051Target::Run(unsigned maxInstructions, const std::vector<uint16_t>& breakpoints) {
    if (breakpoints != lastBreakpoints_) {  // the comparators change rarely; rebuild the bit set then
        breakpointSet_.Clear();
        for (uint16_t address : breakpoints) breakpointSet_.Add(address);
        lastBreakpoints_ = breakpoints;
    }
    const sim8051::RunResult result = core_->Run(maxInstructions, &breakpointSet_);
    // Every other stop reason comes back as false, so callers cannot tell those apart.
    return result.reason == sim8051::StopReason::kBreakpoint;
}

}  // namespace zelkar::sim
