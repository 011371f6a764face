// Single instructions with hand-checked results, grouped by the rule they
// pin down: flag arithmetic, parity, banks, page and relative jumps,
// addressing of the upper internal RAM, MOVX/MOVC, stack corner cases.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim8051/alu.h"
#include "sim8051/core8051.h"
#include "sim8051/disassemble.h"

namespace zelkar::sim8051 {
namespace {

// kDirect and kIram differ from 0x80 up: direct access reaches the SFRs there, while kIram indexes
// the internal RAM array and reaches its upper half.
enum class Space { kDirect, kIram, kXdata, kCode };

// Serves both as a byte to store before the step and as a byte to expect after it. Direct
// addresses are narrowed to 8 bits on use; internal RAM addresses are used as they are and must
// stay within 0xFF.
struct Cell {
    Space space;
    uint16_t address;
    uint8_t value;
};
Cell D(uint16_t a, uint8_t v) { return {Space::kDirect, a, v}; }
Cell I(uint16_t a, uint8_t v) { return {Space::kIram, a, v}; }
Cell X(uint16_t a, uint8_t v) { return {Space::kXdata, a, v}; }
Cell C(uint16_t a, uint8_t v) { return {Space::kCode, a, v}; }

// Direct addresses of the SFRs, used in cells and also as operand bytes inside the instructions of
// the tables below.
constexpr uint8_t A = 0xE0, B = 0xF0, PSW = 0xD0, SP = 0x81, DPL = 0x82, DPH = 0x83, P1 = 0x90, P2 = 0xA0;
// Negative, so it cannot equal a 16-bit PC; this is why pcAfter is an int.
constexpr int kNext = -1;  // PC after the instruction: its address plus its length

// One instruction with the state around it. The bytes must not be empty, since RunCase reads the
// first one without a check, and only cells listed in the after list are compared, besides PC and
// the parity bit.
struct OpCase {
    const char* what;
    uint16_t at;  // where the instruction sits; PC starts there
    std::vector<uint8_t> bytes;
    std::vector<Cell> before;
    std::vector<Cell> after;
    int pcAfter = kNext;
};

// Lets GoogleTest print a failing parameter as its description.
std::ostream& operator<<(std::ostream& out, const OpCase& c) { return out << c.what; }

// Test names from the descriptions: letters and digits kept, the rest '_'.
std::string CaseName(const ::testing::TestParamInfo<OpCase>& info) {
    // GoogleTest needs unique names within a suite, so two descriptions in one table must differ
    // in more than punctuation: "A+B" and "A-B" would both become "A_B". The cast keeps a negative
    // char away from isalnum, where it is undefined.
    std::string name;
    for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

uint8_t Read(const Core8051& core, const Cell& cell) {
    switch (cell.space) {
        case Space::kDirect: return core.ReadDirect(uint8_t(cell.address));
        case Space::kIram: return core.Iram()[cell.address];
        case Space::kXdata: return core.Xdata()[cell.address];
        case Space::kCode: return core.Code()[cell.address];
    }
    return 0;
}

// Direct cells go through the core's own direct write, so SFR rules apply to them; the other
// spaces are stored straight into the arrays.
void Write(Core8051& core, const Cell& cell) {
    switch (cell.space) {
        case Space::kDirect: core.WriteDirect(uint8_t(cell.address), cell.value); break;
        case Space::kIram: core.Iram()[cell.address] = cell.value; break;
        case Space::kXdata: core.Xdata()[cell.address] = cell.value; break;
        case Space::kCode: core.Code()[cell.address] = cell.value; break;
    }
}

const char* SpaceName(Space s) {
    switch (s) {
        case Space::kDirect: return "direct";
        case Space::kIram: return "iram";
        case Space::kXdata: return "xdata";
        case Space::kCode: return "code";
    }
    return "?";
}

// Runs one case on a fresh core: code, then the before cells, then PC, then a single step and the
// checks. Because the cells are written after the instruction, a code cell that overlaps it would
// replace its bytes.
void RunCase(const OpCase& c) {
    auto core = std::make_unique<Core8051>();
    for (size_t i = 0; i < c.bytes.size(); ++i) core->Code()[uint16_t(c.at + i)] = c.bytes[i];
    // Written in table order. Cells name registers by RAM address, so a PSW cell that selects
    // another bank does not redirect the cells that follow it.
    for (const Cell& cell : c.before) Write(*core, cell);
    core->SetPc(c.at);
    // Padded with zeros because the disassembler takes three bytes; a one-byte opcode has no
    // second element to read.
    const uint8_t bytes[3] = {c.bytes[0], c.bytes.size() > 1 ? c.bytes[1] : uint8_t(0),
                              c.bytes.size() > 2 ? c.bytes[2] : uint8_t(0)};
    // Attaches the description and the disassembled instruction to each failure reported below.
    SCOPED_TRACE(std::string(c.what) + ": " + Disassemble(bytes, c.at));
    core->Step();
    // The cast wraps the fall-through address like the 16-bit PC, so a one-byte instruction at
    // 0xFFFF would be expected to end at 0x0000.
    const int expectedPc = c.pcAfter == kNext ? uint16_t(c.at + c.bytes.size()) : c.pcAfter;
    EXPECT_EQ(core->Pc(), expectedPc);
    for (const Cell& cell : c.after) {
        char where[32];
        std::snprintf(where, sizeof where, "%s 0x%02X", SpaceName(cell.space), cell.address);
        EXPECT_EQ(Read(*core, cell), cell.value) << where;
    }
    // P always follows ACC, in the raw SFR array too.
    EXPECT_EQ(core->Sfr()[PSW - 0x80] & 1, alu::kParity[core->Acc()]);
}

// Each group has its own fixture class, which gives its cases a suite name of their own while all
// of them share RunCase.
class Arithmetic : public ::testing::TestWithParam<OpCase> {};
TEST_P(Arithmetic, FlagsAndResult) { RunCase(GetParam()); }
// PSW is compared as a whole byte: CY is 0x80, AC 0x40, OV 0x04 and P 0x01, so flags that must
// stay clear are checked too. 7F+00+1 gives 0x80 with a carry out of bit 3 and one into bit 7 but
// not out of it, and one set bit in the result: 0x40 + 0x04 + 0x01 = 0x45. DA on 0xFA adds 6,
// which wraps to 0x00 with a carry, and that carry then calls for adding 0x60.
INSTANTIATE_TEST_SUITE_P(
    Core8051, Arithmetic,
    ::testing::Values(
        // ADD/ADDC: CY out of bit 7, AC out of bit 3, OV = carry 6 xor carry 7.
        OpCase{"ADDC 7F+00+1 sets AC and OV", 0, {0x34, 0x00}, {D(A, 0x7F), D(PSW, 0x80)}, {D(A, 0x80), D(PSW, 0x45)}},
        OpCase{"ADD FF+01 wraps with CY and AC", 0, {0x24, 0x01}, {D(A, 0xFF)}, {D(A, 0x00), D(PSW, 0xC0)}},
        OpCase{"ADD 80+80 sets CY and OV", 0, {0x24, 0x80}, {D(A, 0x80)}, {D(A, 0x00), D(PSW, 0x84)}},
        OpCase{
            "ADDC 00+FF+1 carries without OV", 0, {0x34, 0xFF}, {D(A, 0x00), D(PSW, 0x80)}, {D(A, 0x00), D(PSW, 0xC0)}},
        OpCase{"ADD ignores CY in", 0, {0x24, 0x01}, {D(A, 0x01), D(PSW, 0x80)}, {D(A, 0x02), D(PSW, 0x01)}},
        OpCase{"ADD A,R5 in bank 2", 0, {0x2D}, {D(PSW, 0x10), I(0x15, 0x0A), D(A, 0x08)}, {D(A, 0x12), D(PSW, 0x50)}},
        // SUBB: CY = borrow, AC = borrow from bit 4, OV = signed overflow.
        OpCase{"SUBB 00-01 borrows", 0, {0x94, 0x01}, {D(A, 0x00)}, {D(A, 0xFF), D(PSW, 0xC0)}},
        OpCase{"SUBB 80-01 overflows", 0, {0x94, 0x01}, {D(A, 0x80)}, {D(A, 0x7F), D(PSW, 0x45)}},
        OpCase{
            "SUBB 7F-FF-1 borrows without OV", 0, {0x94, 0xFF}, {D(A, 0x7F), D(PSW, 0x80)}, {D(A, 0x7F), D(PSW, 0xC1)}},
        OpCase{"SUBB 10-01 half borrow only", 0, {0x94, 0x01}, {D(A, 0x10)}, {D(A, 0x0F), D(PSW, 0x40)}},
        OpCase{"SUBB A,@R1 with borrow in",
               0,
               {0x97},
               {D(0x01, 0x40), I(0x40, 0x05), D(A, 0x05), D(PSW, 0x80)},
               {D(A, 0xFF), D(PSW, 0xC0)}},
        // DA A: CY is only ever set; AC and OV are left alone.
        OpCase{"DA after 38+49 (AC set)", 0, {0xD4}, {D(A, 0x81), D(PSW, 0x40)}, {D(A, 0x87), D(PSW, 0x40)}},
        OpCase{"DA 9A carries out", 0, {0xD4}, {D(A, 0x9A)}, {D(A, 0x00), D(PSW, 0x80)}},
        OpCase{"DA 99 with CY adds 60", 0, {0xD4}, {D(A, 0x99), D(PSW, 0x80)}, {D(A, 0xF9), D(PSW, 0x80)}},
        OpCase{"DA FA: low carry ripples into CY", 0, {0xD4}, {D(A, 0xFA)}, {D(A, 0x60), D(PSW, 0x80)}},
        OpCase{"DA keeps OV", 0, {0xD4}, {D(A, 0x12), D(PSW, 0x04)}, {D(A, 0x12), D(PSW, 0x04)}},
        OpCase{"DA 00 with CY", 0, {0xD4}, {D(A, 0x00), D(PSW, 0x80)}, {D(A, 0x60), D(PSW, 0x80)}},
        // MUL/DIV clear CY; OV flags a high product or a zero divisor.
        OpCase{"MUL 50*A0 overflows into B",
               0,
               {0xA4},
               {D(A, 0x50), D(B, 0xA0), D(PSW, 0x80)},
               {D(A, 0x00), D(B, 0x32), D(PSW, 0x04)}},
        OpCase{"MUL 0F*11 fits",
               0,
               {0xA4},
               {D(A, 0x0F), D(B, 0x11), D(PSW, 0x84)},
               {D(A, 0xFF), D(B, 0x00), D(PSW, 0x00)}},
        OpCase{"DIV 251/18", 0, {0x84}, {D(A, 251), D(B, 18), D(PSW, 0x84)}, {D(A, 13), D(B, 17), D(PSW, 0x01)}},
        OpCase{"DIV by zero keeps A and B, sets OV",
               0,
               {0x84},
               {D(A, 0x12), D(B, 0), D(PSW, 0x80)},
               {D(A, 0x12), D(B, 0), D(PSW, 0x04)}},
        // CJNE: CY = first operand below the second (unsigned).
        OpCase{"CJNE A,#imm below jumps with CY", 0x100, {0xB4, 0x05, 0x10}, {D(A, 0x03)}, {D(PSW, 0x80)}, 0x113},
        OpCase{"CJNE equal falls through, CY clear",
               0x100,
               {0xB4, 0x05, 0x10},
               {D(A, 0x05), D(PSW, 0x80)},
               {D(PSW, 0x00)},
               kNext},
        OpCase{"CJNE @R0,#imm above", 0x100, {0xB6, 0x05, 0xFE}, {D(0x00, 0x70), I(0x70, 0x06)}, {D(PSW, 0x00)}, 0x101},
        // Rotates through carry and nibble swaps.
        OpCase{"RLC 81 with CY", 0, {0x33}, {D(A, 0x81), D(PSW, 0x80)}, {D(A, 0x03), D(PSW, 0x80)}},
        OpCase{"RRC 01 without CY", 0, {0x13}, {D(A, 0x01)}, {D(A, 0x00), D(PSW, 0x80)}},
        OpCase{"SWAP", 0, {0xC4}, {D(A, 0x5A)}, {D(A, 0xA5)}},
        OpCase{"XCHD swaps low nibbles",
               0,
               {0xD6},
               {D(A, 0x5B), D(0x00, 0x40), I(0x40, 0xC3)},
               {D(A, 0x53), I(0x40, 0xCB)}},
        OpCase{"INC DPTR wraps", 0, {0xA3}, {D(DPL, 0xFF), D(DPH, 0xFF)}, {D(DPL, 0x00), D(DPH, 0x00), D(PSW, 0x00)}}),
    CaseName);

// Changes ACC by direct write, stack, bit and external read, since P has to follow on each of
// these paths and not just after arithmetic.
class Parity : public ::testing::TestWithParam<OpCase> {};
TEST_P(Parity, FollowsAcc) { RunCase(GetParam()); }
// P is derived from ACC, so values written to it are lost: popping 0x81 into PSW while ACC is 0
// leaves 0x80. The @R0 case is the counterpart: address 0xE0 reached indirectly is RAM, so neither
// ACC nor P moves.
INSTANTIATE_TEST_SUITE_P(
    Core8051, Parity,
    ::testing::Values(
        OpCase{"MOV ACC,#01 as an SFR", 0, {0x75, A, 0x01}, {}, {D(A, 0x01), D(PSW, 0x01)}},
        OpCase{"MOV ACC,#03 clears P", 0, {0x75, A, 0x03}, {D(A, 0x01)}, {D(PSW, 0x00)}},
        OpCase{"POP ACC", 0, {0xD0, A}, {D(SP, 0x30), I(0x30, 0x07)}, {D(A, 0x07), D(PSW, 0x01), D(SP, 0x2F)}},
        OpCase{"SETB ACC.0", 0, {0xD2, 0xE0}, {}, {D(A, 0x01), D(PSW, 0x01)}},
        OpCase{"XRL ACC,#imm", 0, {0x63, A, 0x80}, {D(A, 0x01)}, {D(A, 0x81), D(PSW, 0x00)}},
        OpCase{"XCH A,ACC changes nothing", 0, {0xC5, A}, {D(A, 0x07)}, {D(A, 0x07), D(PSW, 0x01)}},
        OpCase{"MOV PSW,#0 cannot clear P", 0, {0x75, PSW, 0x00}, {D(A, 0x01)}, {D(PSW, 0x01)}},
        OpCase{"POP PSW cannot set P", 0, {0xD0, PSW}, {D(SP, 0x30), I(0x30, 0x81)}, {D(PSW, 0x80)}},
        OpCase{"MOVX A,@DPTR", 0, {0xE0}, {D(DPL, 0x34), D(DPH, 0x12), X(0x1234, 0x0B)}, {D(A, 0x0B), D(PSW, 0x01)}},
        OpCase{"@R0 to 0xE0 writes RAM, not ACC",
               0,
               {0x76, 0x05},
               {D(0x00, 0xE0)},
               {I(0xE0, 0x05), D(A, 0x00), D(PSW, 0)}}),
    CaseName);

// Many cases also check the byte a wrong access would have hit, such as R0 of bank 0 when bank 1
// is selected, or the RAM behind an SFR.
class Addressing : public ::testing::TestWithParam<OpCase> {};
TEST_P(Addressing, ReachesTheRightByte) { RunCase(GetParam()); }
// Bank n starts at 8 * n, so R7 of bank 3 is 0x1F. Bit addresses below 0x80 map to byte 0x20 + bit
// / 8: 0x7F is bit 7 of 0x2F; from 0x80 up the low three bits select the bit, so 0x97 is bit 7 of
// SFR 0x90. PUSH raises SP before it stores, which is why SP 0x7F writes to 0x80 and PUSH SP
// stores 0x31. MOVC with PC starts from 0x101, the address after its single byte, and adds A = 2
// to reach 0x103.
INSTANTIATE_TEST_SUITE_P(
    Core8051, Addressing,
    ::testing::Values(
        // Register banks.
        OpCase{"MOV R0,#imm in bank 1", 0, {0x78, 0x55}, {D(PSW, 0x08)}, {I(0x08, 0x55), I(0x00, 0x00)}},
        OpCase{"MOV A,R7 in bank 3", 0, {0xEF}, {D(PSW, 0x18), I(0x1F, 0x42)}, {D(A, 0x42)}},
        OpCase{"MOV @R1,#imm in bank 2", 0, {0x77, 0x66}, {D(PSW, 0x10), I(0x11, 0x40)}, {I(0x40, 0x66)}},
        OpCase{"DJNZ R2 to zero falls through", 0x10, {0xDA, 0x80}, {D(0x02, 0x01)}, {D(0x02, 0x00)}, kNext},
        OpCase{"DJNZ R2 jumps back", 0x100, {0xDA, 0xFE}, {D(0x02, 0x00)}, {D(0x02, 0xFF)}, 0x100},
        // 0x80-0xFF: SFRs directly, upper RAM indirectly and through the stack.
        OpCase{"MOV @R0,#imm reaches upper RAM", 0, {0x76, 0x12}, {D(0x00, 0x90)}, {I(0x90, 0x12), D(P1, 0xFF)}},
        OpCase{"MOV dir,#imm reaches the SFR", 0, {0x75, P1, 0x12}, {}, {D(P1, 0x12), I(0x90, 0x00)}},
        OpCase{"PUSH from SP 7F lands in upper RAM",
               0,
               {0xC0, 0x30},
               {D(SP, 0x7F), D(0x30, 0xAB)},
               {D(SP, 0x80), I(0x80, 0xAB), D(0x80, 0xFF)}},
        OpCase{"PUSH wraps SP FF to 00", 0, {0xC0, 0x30}, {D(SP, 0xFF), D(0x30, 0xAB)}, {D(SP, 0x00), I(0x00, 0xAB)}},
        OpCase{"PUSH SP stores the incremented SP", 0, {0xC0, SP}, {D(SP, 0x30)}, {D(SP, 0x31), I(0x31, 0x31)}},
        OpCase{"POP SP keeps the popped byte", 0, {0xD0, SP}, {D(SP, 0x31), I(0x31, 0x50)}, {D(SP, 0x50)}},
        OpCase{"MOV dir,dir takes the source first", 0, {0x85, 0x30, 0x40}, {D(0x30, 0x99)}, {D(0x40, 0x99)}},
        // Bit addresses.
        OpCase{"SETB bit 00 is 20.0", 0, {0xD2, 0x00}, {}, {I(0x20, 0x01)}},
        OpCase{"SETB bit 7F is 2F.7", 0, {0xD2, 0x7F}, {}, {I(0x2F, 0x80)}},
        OpCase{"CLR bit 97 is P1.7", 0, {0xC2, 0x97}, {}, {D(P1, 0x7F)}},
        OpCase{"CPL bit F3 is B.3", 0, {0xB2, 0xF3}, {D(B, 0x0F)}, {D(B, 0x07)}},
        OpCase{"MOV bit,C into PSW.5 (F0)", 0, {0x92, 0xD5}, {D(PSW, 0x80)}, {D(PSW, 0xA0)}},
        OpCase{"ANL C,/bit keeps CY on a clear bit", 0, {0xB0, 0x00}, {D(PSW, 0x80)}, {D(PSW, 0x80)}},
        OpCase{"ORL C,/bit sets CY on a clear bit", 0, {0xA0, 0x00}, {}, {D(PSW, 0x80)}},
        OpCase{
            "JBC on a set bit clears it and jumps", 0x100, {0x10, 0x08, 0x10}, {I(0x21, 0x01)}, {I(0x21, 0x00)}, 0x113},
        OpCase{"JBC on a clear bit falls through", 0x100, {0x10, 0x08, 0x10}, {}, {I(0x21, 0x00)}, kNext},
        // External data and code.
        OpCase{
            "MOVX @R1,A uses P2 as high byte", 0, {0xF3}, {D(P2, 0x12), D(0x01, 0x34), D(A, 0x56)}, {X(0x1234, 0x56)}},
        OpCase{
            "MOVX A,@R0 uses P2 as high byte", 0, {0xE2}, {D(P2, 0xFE), D(0x00, 0x01), X(0xFE01, 0x77)}, {D(A, 0x77)}},
        OpCase{"MOVC A,@A+PC counts from the next byte", 0x100, {0x83}, {D(A, 0x02), C(0x103, 0x3C)}, {D(A, 0x3C)}},
        OpCase{"MOVC A,@A+DPTR wraps at 64 KB",
               0,
               {0x93},
               {D(A, 0x02), D(DPL, 0xFF), D(DPH, 0xFF), C(0x0001, 0x5E)},
               {D(A, 0x5E)}},
        OpCase{"undefined A5 only moves PC", 0, {0xA5}, {D(A, 0x33)}, {D(A, 0x33), D(PSW, 0x00)}}),
    CaseName);

// Each case gives its target as a number rather than computing it, except the one that falls
// through and uses kNext.
class Jumps : public ::testing::TestWithParam<OpCase> {};
TEST_P(Jumps, LandOnTarget) { RunCase(GetParam()); }
// AJMP and ACALL keep the top five bits of the next address, then take three bits from the opcode
// and eight from the second byte: at 0x1000, E1 45 gives 0x1000 + 0x700 + 0x45 = 0x1745. At 0xFFFE
// the next address has already wrapped to 0x0000, so 41 10 lands at 0x0210. Relative jumps wrap
// both ways: 0x0002 - 0x80 = 0xFF82, and 0xFFF2 + 0x7F = 0x0071. LCALL at 0x1234 pushes 0x1237,
// 0x37 first, and the RET case reads the same two bytes back.
INSTANTIATE_TEST_SUITE_P(
    Core8051, Jumps,
    ::testing::Values(
        // AJMP/ACALL take the page of the following instruction.
        OpCase{"AJMP at the end of page 0 lands in page 1", 0x07FE, {0x01, 0x23}, {}, {}, 0x0823},
        OpCase{"AJMP with page bits 111", 0x1000, {0xE1, 0x45}, {}, {}, 0x1745},
        OpCase{"ACALL at a page end pushes 0800",
               0x07FE,
               {0x71, 0x10},
               {},
               {I(0x08, 0x00), I(0x09, 0x08), D(SP, 0x09)},
               0x0B10},
        OpCase{"AJMP at FFFE wraps into page 0", 0xFFFE, {0x41, 0x10}, {}, {}, 0x0210},
        OpCase{"LCALL pushes low byte first",
               0x1234,
               {0x12, 0xAB, 0xCD},
               {D(SP, 0x40)},
               {I(0x41, 0x37), I(0x42, 0x12), D(SP, 0x42)},
               0xABCD},
        OpCase{
            "RET pops high byte first", 0, {0x22}, {D(SP, 0x42), I(0x41, 0x37), I(0x42, 0x12)}, {D(SP, 0x40)}, 0x1237},
        OpCase{"RETI behaves as RET", 0, {0x32}, {D(SP, 0x09), I(0x08, 0x00), I(0x09, 0x08)}, {D(SP, 0x07)}, 0x0800},
        OpCase{"JMP @A+DPTR", 0, {0x73}, {D(A, 0x10), D(DPL, 0x00), D(DPH, 0x10)}, {}, 0x1010},
        OpCase{"JMP @A+DPTR wraps", 0, {0x73}, {D(A, 0x10), D(DPL, 0xF8), D(DPH, 0xFF)}, {}, 0x0008},
        OpCase{"SJMP to itself", 0x100, {0x80, 0xFE}, {}, {}, 0x100},
        OpCase{"SJMP back across 0000", 0x0000, {0x80, 0x80}, {}, {}, 0xFF82},
        OpCase{"SJMP forward across FFFF", 0xFFF0, {0x80, 0x7F}, {}, {}, 0x0071},
        OpCase{"JZ taken", 0x100, {0x60, 0x05}, {}, {}, 0x107},
        OpCase{"JNZ not taken", 0x100, {0x70, 0x05}, {}, {}, kNext},
        OpCase{"JC taken backwards", 0x100, {0x40, 0xF0}, {D(PSW, 0x80)}, {}, 0xF2},
        OpCase{"JNB on a port pin", 0x100, {0x30, 0x90, 0x05}, {D(P1, 0xFE)}, {}, 0x108},
        OpCase{"DJNZ dir jumps until zero", 0x100, {0xD5, 0x30, 0xFD}, {D(0x30, 0x02)}, {D(0x30, 0x01)}, 0x100}),
    CaseName);

}  // namespace
}  // namespace zelkar::sim8051
