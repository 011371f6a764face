// The probe's hardware breakpoint comparators: at most five addresses.
// Setting an address already held takes no second comparator. A sixth
// distinct address is refused: nothing changes and the refusal is counted,
// since the request has no answer that could carry it back.
// Clearing an address that is not held does nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace zelkar::sim {

inline constexpr std::size_t kHardwareBreakpointSlots = 5;

class HardwareBreakpoints {
public:
    enum class SetResult { Added, AlreadySet, Refused };

    SetResult Set(uint16_t address);
    bool Clear(uint16_t address);  // true when the address was held
    bool Contains(uint16_t address) const;

    // In the order they were set.
    const std::vector<uint16_t>& Addresses() const { return addresses_; }
    unsigned RefusedCount() const { return refused_; }

private:
    std::vector<uint16_t> addresses_;
    unsigned refused_ = 0;
};

}  // namespace zelkar::sim
