#include "simprobe/chip_geometry.h"

#include "simprobe/chip_clock.h"

namespace zelkar::sim {

ChipGeometry GeometryFor(uint16_t chipId) {
    if (chipId == kChipId8K) return {0x2000, 64};
    return {0x8000, 128};
}

// Both chips: 12 MHz, 12 clocks per machine cycle.
ChipClock DefaultClockFor(uint16_t) { return ChipClock{}; }

}  // namespace zelkar::sim
