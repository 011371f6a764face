/*
 * Turns a read command and an address into one byte of the target's memory, applying the range
 * rule of each space per byte so that a block read may run past the end.
 */
#include "simprobe/memory_spaces.h"

namespace zelkar::sim {
namespace {

uint8_t ReadDirect(Target& target, uint32_t address) {
    if (address < kSfrBase) return target.Iram()[address];
    // The SFR span has its own base, so direct address 0x80 is index 0 there.
    if (address < kIramSize) return target.Sfr()[address - kSfrBase];
    return 0;
}

}  // namespace

bool IsReadableSpace(uint8_t command) {
    switch (static_cast<ProbeCommand>(command)) {
        case ProbeCommand::Data:
        case ProbeCommand::Idata:
        case ProbeCommand::Sfr:
        case ProbeCommand::Xdata:
        case ProbeCommand::Code: return true;
        default: return false;
    }
}

uint8_t ReadSpaceByte(Target& target, uint8_t command, uint32_t address) {
    switch (static_cast<ProbeCommand>(command)) {
        case ProbeCommand::Data:
        case ProbeCommand::Sfr: return ReadDirect(target, address);
        case ProbeCommand::Idata: return address < kIramSize ? target.Iram()[address] : 0;
        // The mask does the wrap: 0x10005 reads index 0x0005.
        case ProbeCommand::Xdata: return target.Xdata()[address & 0xFFFF];
        case ProbeCommand::Code: return target.Code()[address & 0xFFFF];
        default: return 0;
    }
}

}  // namespace zelkar::sim
