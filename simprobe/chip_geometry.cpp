#include "simprobe/chip_geometry.h"

namespace zelkar::sim {

ChipGeometry GeometryFor(uint16_t chipId) {
    if (chipId == kChipId8K) return {0x2000, 64};
    return {0x8000, 128};
}

}  // namespace zelkar::sim
