// How fast the simulated chip runs when its probe paces it in real time.
// Both supported chips are classic 12-clock 8051 cores: one machine cycle
// is 12 oscillator clocks. The default crystal is 12 MHz, so one machine
// cycle takes 1 µs; a board with another crystal sets its own.
#pragma once

#include <cstdint>

namespace zelkar::sim {

struct ChipClock {
    uint32_t oscillatorHz = 12'000'000;
    uint32_t clocksPerMachineCycle = 12;

    double MachineCycleNs() const { return 1e9 * clocksPerMachineCycle / oscillatorHz; }
};

// The clock a chip identity has unless told otherwise.
ChipClock DefaultClockFor(uint16_t chipId);

// How a go runs the target.
enum class Pace {
    PerPoll,   // one slice of instructions per status poll, on the poll's thread: deterministic, for tests
    RealTime,  // on the probe's own thread at the chip's clock
    Fastest,   // on the probe's own thread, as fast as the host can
};

}  // namespace zelkar::sim
