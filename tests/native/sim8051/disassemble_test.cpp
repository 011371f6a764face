// Disassembly text: operand order, jump targets from the next instruction.
#include <gtest/gtest.h>

#include "sim8051/disassemble.h"

namespace zelkar::sim8051 {
namespace {

// Shorter instructions are padded with zeros to three bytes, and the text must not depend on the
// padding.
struct Line {
    uint16_t pc;
    uint8_t bytes[3];
    const char* text;
};

TEST(Disassemble, OperandsAndTargets) {
    // Targets count from the next instruction. CJNE at 0x0100 gives 0x0103 + 0x10 = 0x0113; ACALL
    // at 0x07FE takes its page from 0x0800, adds 0x300 from opcode 0x71 and 0x10, giving 0x0B10.
    const Line lines[] = {
        {0x0000, {0x85, 0x30, 0x40}, "MOV 40H,30H"},  // source byte first
        {0x0100, {0xB4, 0x05, 0x10}, "CJNE A,#05H,0113H"},
        {0x0100, {0x10, 0x08, 0xFE}, "JBC 08H,0101H"},
        {0x07FE, {0x71, 0x10, 0x00}, "ACALL 0B10H"},
        {0x0000, {0x02, 0x12, 0x34}, "LJMP 1234H"},
        {0x0000, {0x90, 0xAB, 0xCD}, "MOV DPTR,#ABCDH"},
        {0x0000, {0xB0, 0xD7, 0x00}, "ANL C,/D7H"},
        {0x0000, {0x75, 0xE0, 0x7F}, "MOV E0H,#7FH"},
        {0x0010, {0xD8, 0xFE, 0x00}, "DJNZ R0,0010H"},
        {0x0000, {0xB6, 0x01, 0x80}, "CJNE @R0,#01H,FF83H"},
        {0x0000, {0x6A, 0x00, 0x00}, "XRL A,R2"},
        {0x0000, {0xA5, 0x00, 0x00}, "-"},
    };
    for (const Line& line : lines) EXPECT_EQ(Disassemble(line.bytes, line.pc), line.text);
}

}  // namespace
}  // namespace zelkar::sim8051
