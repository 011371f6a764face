// One 8051 instruction as the call stack walk reads it: how long it is,
// where it can go next and which direct byte it writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zelkar::debug {

struct Instruction {
    std::uint16_t address = 0;
    std::uint8_t op = 0, b1 = 0, b2 = 0;  // opcode and the two bytes after it (operands or not)
    std::uint8_t length = 1;

    std::uint16_t Next() const { return std::uint16_t(address + length); }
    bool IsJump() const;    // LJMP, AJMP, SJMP
    bool IsBranch() const;  // JBC, JB, JNB, JC, JNC, JZ, JNZ, CJNE, DJNZ
    bool IsCall() const;    // LCALL, ACALL
    bool IsReturn() const;  // RET, RETI
    // Where a jump, branch or call goes.
    std::uint16_t Target() const;
    // The direct address (RAM below 0x80, SFRs above) the instruction
    // writes, for the forms that name one; for a bit instruction the byte
    // holding the bit. PUSH names the byte it reads, not one it writes.
    std::optional<std::uint8_t> DirectDestination() const;
};

// The instruction at `address` whose bytes begin `bytes`; bytes missing at
// the end read as 0.
Instruction Decode(std::span<const std::uint8_t> bytes, std::uint16_t address);

}  // namespace zelkar::debug
