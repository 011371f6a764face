// The simulated probe's chip, as --chip and --clock (or a launch) ask for it.
#pragma once

#include <cstdint>
#include <string>

namespace zelkar::tool {

struct SimulatedChip {
    std::uint16_t chipId = 0x4820;   // the chip identity the probe reports
    std::uint32_t oscillatorHz = 0;  // 0: the chip's usual crystal
    // Each report written to the probe takes this long, as on a slow link
    // (0: at once). Lets a test catch a download in the middle.
    unsigned reportWriteMs = 0;
};

// The clocks 8051 parts run at: from a 32 kHz watch crystal on a low-power
// part up to the 100 MHz of the fastest single-cycle cores. Outside them a
// simulated chip is a mistake, and one of a few hertz would take minutes
// of chip time for every instruction.
constexpr std::uint32_t kSlowestClockHz = 32'000;
constexpr std::uint32_t kFastestClockHz = 100'000'000;

// Empty when an 8051 runs at hz; else why not, in words, after `what`
// (the option or field that gave it).
inline std::string ClockProblem(const std::string& what, double hz) {
    if (hz >= kSlowestClockHz && hz <= kFastestClockHz) return {};
    return what + " is the crystal in Hz, from 32000 (a 32 kHz watch crystal) to 100000000 (100 MHz, the fastest " +
           "8051 cores); no 8051 runs at " +
           (hz >= 0 && hz < 1e15 ? std::to_string(static_cast<long long>(hz)) : "that") + " Hz";
}

// "4820" or "5C13" (hex, as the probe reports them); false otherwise.
bool ParseChipId(const std::string& text, std::uint16_t* chipId);

}  // namespace zelkar::tool
