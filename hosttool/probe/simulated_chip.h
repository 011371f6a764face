// The simulated probe's chip, as --chip and --clock (or a launch) ask for it.
#pragma once

#include <cstdint>
#include <string>

namespace zelkar::tool {

struct SimulatedChip {
    std::uint16_t chipId = 0x4820;   // the chip identity the probe reports
    std::uint32_t oscillatorHz = 0;  // 0: the chip's usual crystal
};

// "4820" or "5C13" (hex, as the probe reports them); false otherwise.
bool ParseChipId(const std::string& text, std::uint16_t* chipId);

}  // namespace zelkar::tool
