// How the five memory read commands see the target.
//
// CODE and XDATA are 64 KB; an address past 0xFFFF wraps to 0x0000, as the
// 16-bit address counter of the chip would.
// DATA and SFR use direct addressing: 0x00-0x7F is the lower internal RAM,
// 0x80-0xFF the special function registers. IDATA is the whole 256-byte
// internal RAM (indirect addressing, so 0x80-0xFF is upper RAM, not SFRs).
// A read that runs past 0xFF in these three spaces gets 0 for those bytes.
#pragma once

#include <cstdint>

#include "simprobe/probe_protocol.h"
#include "simprobe/target.h"

namespace zelkar::sim {

bool IsReadableSpace(uint8_t command);

// 'command' must satisfy IsReadableSpace; 'address' is start + offset and
// may exceed 0xFFFF.
uint8_t ReadSpaceByte(Target& target, uint8_t command, uint32_t address);

}  // namespace zelkar::sim
