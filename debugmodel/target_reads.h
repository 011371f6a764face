// Reading an object's bytes from a stopped target wherever sdcc put it:
// memory of a space, SFRs, the registers of the selected bank, bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "debugmodel/target_view.h"

namespace zelkar::debug::detail {

// No object of the 8051 is larger than its largest space; a larger size
// comes from a broken type and is not read.
inline constexpr std::size_t kMaxObjectBytes = 0x10000;

// count bytes from space:address. An SFR object above 0xFF is an sfr16 or
// sfr32 whose address names the SFR of each byte, low byte first. nullopt
// with the reason in *error when the target does not deliver them.
std::optional<std::vector<std::uint8_t>> ReadMemory(TargetView& target, tool::Space space, std::uint32_t address,
                                                    std::size_t count, std::string* error);

// PSW's register bank (RS1:RS0, bits 4-3 of SFR 0xD0).
std::optional<unsigned> ReadRegisterBank(TargetView& target, std::string* error);

// A byte per register name, as sdcc lists a local's registers: r0-r7 of
// the bank PSW selects (IDATA bank*8+n), and the SFRs a, b, dpl and dph;
// the bank in *bank.
std::optional<std::vector<std::uint8_t>> ReadRegisters(TargetView& target, const std::vector<std::string>& names,
                                                       unsigned* bank, std::string* error);

// width bits from bit start of bytes (low byte first), moved down to bit 0:
// (width + 7) / 8 bytes.
std::vector<std::uint8_t> ExtractBits(const std::vector<std::uint8_t>& bytes, unsigned start, unsigned width);

}  // namespace zelkar::debug::detail
