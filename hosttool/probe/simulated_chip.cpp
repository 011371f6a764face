/*
 * Turns text into a chip id by exact match, so "0X4820" with a capital X fails; on failure *chipId
 * keeps its value.
 */
#include "hosttool/probe/simulated_chip.h"

#include "simprobe/chip_geometry.h"

namespace zelkar::tool {

bool ParseChipId(const std::string& text, std::uint16_t* chipId) {
    if (text == "4820" || text == "0x4820") {
        *chipId = sim::kChipId32K;
        return true;
    }
    if (text == "5C13" || text == "5c13" || text == "0x5C13" || text == "0x5c13") {
        *chipId = sim::kChipId8K;
        return true;
    }
    return false;
}

}  // namespace zelkar::tool
