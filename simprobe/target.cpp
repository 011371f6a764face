/*
 * Default run loop over Step(), looking up the PC among the breakpoints between instructions.
 */
#include "simprobe/target.h"

#include <algorithm>

namespace zelkar::sim {

bool Target::Run(unsigned maxInstructions, const std::vector<uint16_t>& breakpoints) {
    for (unsigned executed = 0; executed < maxInstructions; ++executed) {
        // Skipping the check at executed == 0 lets a run that starts on a breakpoint move off it.
        if (executed > 0 && std::find(breakpoints.begin(), breakpoints.end(), Pc()) != breakpoints.end()) {
            return true;
        }
        Step();
    }
    return false;
}

}  // namespace zelkar::sim
