// One-line disassembly, for diagnostics and a debugger's views.
#pragma once

#include <cstdint>
#include <string>

namespace zelkar::sim8051 {

// `bytes` holds the instruction (up to 3 bytes) found at `pc`; jump
// targets are printed as absolute addresses.
std::string Disassemble(const uint8_t* bytes, uint16_t pc);

}  // namespace zelkar::sim8051
