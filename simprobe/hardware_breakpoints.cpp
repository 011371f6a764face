/*
 * Keeps a short list of distinct addresses in insertion order, with Set and Contains sharing the
 * rule that no address is stored twice.
 */
#include "simprobe/hardware_breakpoints.h"

#include <algorithm>

namespace zelkar::sim {

HardwareBreakpoints::SetResult HardwareBreakpoints::Set(uint16_t address) {
    // Checked before the slot limit, so repeating a held address succeeds even with all five slots
    // taken.
    if (Contains(address)) return SetResult::AlreadySet;
    if (addresses_.size() >= kHardwareBreakpointSlots) {
        ++refused_;
        return SetResult::Refused;
    }
    addresses_.push_back(address);
    return SetResult::Added;
}

bool HardwareBreakpoints::Clear(uint16_t address) {
    auto it = std::find(addresses_.begin(), addresses_.end(), address);
    if (it == addresses_.end()) return false;
    addresses_.erase(it);
    return true;
}

bool HardwareBreakpoints::Contains(uint16_t address) const {
    return std::find(addresses_.begin(), addresses_.end(), address) != addresses_.end();
}

}  // namespace zelkar::sim
