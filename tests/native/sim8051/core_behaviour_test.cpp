// Core behaviour around the instructions: reset state, Run() stop rules,
// the flash size, port pins versus latches, and the opcode table.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "sim8051/core8051.h"
#include "sim8051/opcode_table.h"

namespace zelkar::sim8051 {
namespace {

std::unique_ptr<Core8051> CoreWith(std::initializer_list<uint8_t> program, uint16_t at = 0) {
    auto core = std::make_unique<Core8051>();
    uint16_t a = at;
    for (uint8_t b : program) core->Code()[a++] = b;
    core->SetPc(at);
    return core;
}

TEST(Core8051Reset, RegistersAndSfrs) {
    auto core = CoreWith({0x74, 0x55, 0x75, 0x81, 0x40});  // MOV A,#55 ; MOV SP,#40
    core->Iram()[0x30] = 0x12;
    core->Run(2);
    core->Reset();
    EXPECT_EQ(core->Pc(), 0);
    EXPECT_EQ(core->Sp(), 0x07);
    EXPECT_EQ(core->Acc(), 0);
    EXPECT_EQ(core->Psw(), 0);
    for (unsigned a = 0x80; a <= 0xFF; ++a) {
        const uint8_t expected = (a == 0x81) ? 0x07 : (a == 0x80 || a == 0x90 || a == 0xA0 || a == 0xB0) ? 0xFF : 0x00;
        EXPECT_EQ(core->Sfr()[a - 0x80], expected) << std::hex << a;
    }
    EXPECT_EQ(core->Iram()[0x30], 0x12) << "a chip reset keeps internal RAM";
}

TEST(Core8051Run, StopsBeforeABreakpointButNotOnTheFirstInstruction) {
    // 0: INC A ; 1: INC A ; 2: SJMP 0
    auto core = CoreWith({0x04, 0x04, 0x80, 0xFC});
    BreakpointSet breaks;
    breaks.Add(0x0001);

    RunResult r = core->Run(100, &breaks);
    EXPECT_EQ(r.reason, StopReason::kBreakpoint);
    EXPECT_EQ(r.instructions, 1u);
    EXPECT_EQ(core->Pc(), 1);

    // Starting on the breakpoint runs past it, one loop later it stops again.
    r = core->Run(100, &breaks);
    EXPECT_EQ(r.reason, StopReason::kBreakpoint);
    EXPECT_EQ(r.instructions, 3u);
    EXPECT_EQ(r.cycles, 1u + 2u + 1u);
    EXPECT_EQ(core->Pc(), 1);
    EXPECT_EQ(core->Acc(), 3);

    breaks.Remove(0x0001);
    r = core->Run(7, &breaks);
    EXPECT_EQ(r.reason, StopReason::kInstructionLimit);
    EXPECT_EQ(r.instructions, 7u);

    r = core->Run(0, &breaks);
    EXPECT_EQ(r.instructions, 0u);
    EXPECT_EQ(r.reason, StopReason::kInstructionLimit);
}

TEST(Core8051Run, CountsCyclesAndMatchesStep) {
    // MOV DPTR,#1234 (2) ; MUL AB (4) ; NOP (1) ; MOVX A,@DPTR (2)
    auto stepped = CoreWith({0x90, 0x12, 0x34, 0xA4, 0x00, 0xE0});
    auto run = CoreWith({0x90, 0x12, 0x34, 0xA4, 0x00, 0xE0});
    EXPECT_EQ(stepped->Step(), 2u);
    EXPECT_EQ(stepped->Step(), 4u);
    EXPECT_EQ(stepped->Step(), 1u);
    EXPECT_EQ(stepped->Step(), 2u);
    const RunResult r = run->Run(4);
    EXPECT_EQ(r.cycles, 9u);
    EXPECT_EQ(run->CycleCount(), 9u);
    EXPECT_EQ(stepped->CycleCount(), 9u);
    EXPECT_EQ(run->Pc(), stepped->Pc());
}

TEST(Core8051Flash, BytesBeyondTheFlashSizeReadAsFF) {
    auto core = CoreWith({0x90, 0x1F, 0xFF, 0x74, 0x01, 0x93});  // MOV DPTR,#1FFF ; MOV A,#1 ; MOVC A,@A+DPTR
    core->Code()[0x2000] = 0x5A;
    core->Code()[0x1FFF] = 0x11;
    core->SetFlashSize(8 * 1024);
    EXPECT_EQ(core->ReadCode(0x1FFF), 0x11);
    EXPECT_EQ(core->ReadCode(0x2000), 0xFF);
    core->Run(3);
    EXPECT_EQ(core->Acc(), 0xFF);

    // Fetching past the flash executes 0xFF, MOV R7,A.
    core->SetPc(0x2000);
    core->Step();
    EXPECT_EQ(core->Pc(), 0x2001);
    EXPECT_EQ(core->R(7), 0xFF);

    core->SetFlashSize(32 * 1024);
    EXPECT_EQ(core->ReadCode(0x2000), 0x5A);
    EXPECT_THROW(core->SetFlashSize(0), std::invalid_argument);
    EXPECT_THROW(core->SetFlashSize(0x10001), std::invalid_argument);
}

TEST(Core8051Ports, ReadsSeePinsReadModifyWriteSeesTheLatch) {
    auto core = CoreWith({
        0xE5, 0x90,        // MOV A,P1        -> latch & pins
        0x53, 0x90, 0xF0,  // ANL P1,#F0      -> latch FF & F0
        0xA2, 0x97,        // MOV C,P1.7      -> pin, low
        0xB2, 0x96,        // CPL P1.6        -> latch bit 1 -> 0
        0x05, 0x90,        // INC P1          -> latch B0 + 1
    });
    core->SetPortPins(1, 0x0F);
    core->Step();
    EXPECT_EQ(core->Acc(), 0x0F);
    core->Step();
    EXPECT_EQ(core->Sfr()[0x10], 0xF0);
    core->Step();
    EXPECT_EQ(core->Psw() & 0x80, 0);
    core->Step();
    EXPECT_EQ(core->Sfr()[0x10], 0xB0);
    core->Step();
    EXPECT_EQ(core->Sfr()[0x10], 0xB1);
    EXPECT_EQ(core->ReadDirect(0x90), 0x01);
}

TEST(Core8051Accessors, RegistersFollowTheBankAndParityTheRawAcc) {
    auto core = CoreWith({0x00});
    core->WriteDirect(0xD0, 0x18);
    core->SetR(3, 0x44);
    EXPECT_EQ(core->Iram()[0x1B], 0x44);
    EXPECT_EQ(core->Bank(), 3u);
    core->Sfr()[0x60] = 0x01;  // raw write to ACC
    EXPECT_EQ(core->Psw() & 1, 1) << "Psw() recomputes P";
    core->Step();
    EXPECT_EQ(core->Sfr()[0x50] & 1, 1) << "a step resynchronises P";
    core->WriteBit(0xD7, true);
    EXPECT_EQ(core->Psw() & 0x80, 0x80);
    EXPECT_TRUE(core->ReadBit(0xD7));
    core->WriteDirect(0x82, 0x34);
    core->WriteDirect(0x83, 0x12);
    EXPECT_EQ(core->Dptr(), 0x1234);
}

// Every opcode moves PC by its table length, except the ones that jump
// somewhere else with zero operands.
TEST(Core8051Opcodes, PcAdvancesByTheTableLength) {
    const std::set<uint8_t> transfers = {0x01, 0x21, 0x41, 0x61, 0x81, 0xA1, 0xC1, 0xE1, 0x11, 0x31, 0x51,
                                         0x71, 0x91, 0xB1, 0xD1, 0xF1, 0x02, 0x12, 0x22, 0x32, 0x73};
    for (unsigned op = 0; op < 256; ++op) {
        if (transfers.count(uint8_t(op))) continue;
        auto core = CoreWith({uint8_t(op), 0x00, 0x00}, 0x100);
        core->WriteDirect(0xF0, 1);  // no division by zero
        const uint32_t cycles = core->Step();
        EXPECT_EQ(core->Pc(), 0x100 + kOpcodes[op].length) << std::hex << "opcode " << op;
        EXPECT_EQ(cycles, kOpcodes[op].cycles) << std::hex << "opcode " << op;
    }
}

}  // namespace
}  // namespace zelkar::sim8051
