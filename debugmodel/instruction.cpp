// Instruction classes by opcode, after the MCS-51 opcode map.
#include "debugmodel/instruction.h"

#include "sim8051/opcode_table.h"

namespace zelkar::debug {
namespace {

bool IsPageForm(std::uint8_t op, std::uint8_t low) { return (op & 0x1F) == low; }

std::uint8_t ByteOfBit(std::uint8_t bit) {
    return bit < 0x80 ? std::uint8_t(0x20 + (bit >> 3)) : std::uint8_t(bit & 0xF8);
}

}  // namespace

Instruction Decode(std::span<const std::uint8_t> bytes, std::uint16_t address) {
    Instruction instruction;
    instruction.address = address;
    if (!bytes.empty()) instruction.op = bytes[0];
    if (bytes.size() > 1) instruction.b1 = bytes[1];
    if (bytes.size() > 2) instruction.b2 = bytes[2];
    instruction.length = sim8051::kOpcodes[instruction.op].length;
    return instruction;
}

bool Instruction::IsJump() const { return op == 0x02 || op == 0x80 || IsPageForm(op, 0x01); }

bool Instruction::IsBranch() const {
    switch (op) {
        case 0x10:
        case 0x20:
        case 0x30:
        case 0x40:
        case 0x50:
        case 0x60:
        case 0x70:
        case 0xD5: return true;
        default: return (op >= 0xB4 && op <= 0xBF) || (op >= 0xD8 && op <= 0xDF);
    }
}

bool Instruction::IsCall() const { return op == 0x12 || IsPageForm(op, 0x11); }

bool Instruction::IsReturn() const { return op == 0x22 || op == 0x32; }

std::uint16_t Instruction::Target() const {
    if (op == 0x02 || op == 0x12) return std::uint16_t(b1 << 8 | b2);
    // AJMP/ACALL: 11 bits within the 2 KB page of the next instruction.
    if (IsPageForm(op, 0x01) || IsPageForm(op, 0x11)) return std::uint16_t((Next() & 0xF800) | (op & 0xE0) << 3 | b1);
    // The relative offset is the last byte of the instruction.
    const std::uint8_t rel = length == 3 ? b2 : b1;
    return std::uint16_t(Next() + std::int8_t(rel));
}

std::optional<std::uint8_t> Instruction::DirectDestination() const {
    switch (op) {
        case 0x05:  // INC dir
        case 0x15:  // DEC dir
        case 0x42:  // ORL dir,A
        case 0x43:  // ORL dir,#imm
        case 0x52:  // ANL
        case 0x53:
        case 0x62:  // XRL
        case 0x63:
        case 0x75:  // MOV dir,#imm
        case 0x86:  // MOV dir,@Ri
        case 0x87:
        case 0xC5:  // XCH A,dir
        case 0xD0:  // POP dir
        case 0xD5:  // DJNZ dir,rel
        case 0xF5:  // MOV dir,A
            return b1;
        case 0x85: return b2;  // MOV dir,dir: source first
        case 0x10:             // JBC bit,rel
        case 0x92:             // MOV bit,C
        case 0xB2:             // CPL bit
        case 0xC2:             // CLR bit
        case 0xD2:             // SETB bit
            return ByteOfBit(b1);
        default:
            if (op >= 0x88 && op <= 0x8F) return b1;  // MOV dir,Rn
            return std::nullopt;
    }
}

}  // namespace zelkar::debug
