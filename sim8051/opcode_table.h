// Length, machine cycles and mnemonic of every MCS-51 opcode.
#pragma once

#include <array>
#include <cstdint>

namespace zelkar::sim8051 {

struct OpcodeInfo {
    uint8_t length;  // bytes, opcode included
    uint8_t cycles;  // machine cycles (12 oscillator clocks each)
    // Mnemonic with operand placeholders, filled in by Disassemble():
    // dir, #imm, #imm16, bit, /bit, rel, addr11, addr16.
    const char* text;
};

// 0xA5 is undefined; it is listed as a one-byte, one-cycle "-".
extern const std::array<OpcodeInfo, 256> kOpcodes;

}  // namespace zelkar::sim8051
