// What an expression evaluates to: a C value of an sdcc type, where it
// lives on the target, and its bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "debuginfo/debug_info.h"

namespace zelkar::debug {

struct Location {
    enum class Kind {
        None,       // a computed value: it lives nowhere
        Memory,     // bytes from space:address on
        Registers,  // R0-R7 of a register bank
        Bit,        // a bit address: a __bit variable or an sbit
    };
    Kind kind = Kind::None;
    // Memory: Code, Xdata, Pdata, Data, Idata or Sfr.
    tool::Space space = tool::Space::Unknown;
    // Memory: the first byte. An sfr16 or sfr32 names the SFR of each byte
    // from the low one up, a byte each, as sdcc's __sfr16 __at (0x8C8A)
    // does: low byte in SFR 0x8A, high in 0x8C. Bit: the bit address.
    std::uint32_t address = 0;
    // Registers: as sdcc lists them, low byte first ("r6", "r7"), and the
    // bank PSW selected when they were read.
    std::vector<std::string> registers;
    unsigned bank = 0;
    // Memory: a bit-field's first bit in the bytes at address and its
    // width; both 0 for whole bytes.
    unsigned bitStart = 0;
    unsigned bitWidth = 0;
};

struct Value {
    tool::CType type;
    Location location;
    // The object as sdcc stores it, low byte first: type.size bytes. A bit
    // or a bit-field holds its value from bit 0 up (type.bitStart is then
    // 0, the field's place is in location).
    std::vector<std::uint8_t> bytes;
};

// "xdata 0x1234", "data 0x30", "sfr 0x90", "registers r6 r7 (bank 0)",
// "bit 0x92 (sfr 0x90.2)", "bits 3-7 of data 0x2F"; empty for a computed
// value.
std::string DescribeLocation(const Location& location);

// Where a pointer value points: the space its type names, or for a
// generic pointer the one its tag byte says (sdcc's __gptrget: bit 7 code,
// else bit 6 clear xdata, else bit 5 pdata, else internal RAM); internal
// RAM from 0x80 up is Idata. nullopt for a value that is no pointer or
// whose pointer type names no space.
struct MemoryAddress {
    tool::Space space;
    std::uint32_t address;
};
std::optional<MemoryAddress> PointerTarget(const Value& pointer);

}  // namespace zelkar::debug
