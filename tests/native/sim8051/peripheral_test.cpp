// Timers, interrupts, the serial port, idle and power-down on small setups
// (code memory is all NOPs unless a case puts instructions in), for what
// the step-by-step comparison with s51 does not reach: every timer mode,
// gate and counter inputs, the interrupt rules one by one, the chip's UART
// timing, reception, idle and power-down.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim8051/core8051.h"

namespace zelkar::sim8051 {
namespace {

struct SfrValue {
    uint8_t address;
    uint8_t value;
};

// ---- timer modes ----

struct TimerCase {
    const char* name;
    std::vector<SfrValue> setup;  // written in order before the run
    uint64_t cycles;              // NOPs: one machine cycle each
    std::vector<SfrValue> expected;
};

void PrintTo(const TimerCase& c, std::ostream* out) { *out << c.name; }

class TimerModes : public ::testing::TestWithParam<TimerCase> {};

TEST_P(TimerModes, CountAndFlag) {
    const TimerCase& c = GetParam();
    auto core = std::make_unique<Core8051>();
    for (const SfrValue& s : c.setup) core->WriteDirect(s.address, s.value);
    const RunResult r = core->Run(c.cycles);
    ASSERT_EQ(r.cycles, c.cycles);
    for (const SfrValue& e : c.expected) {
        EXPECT_EQ(core->ReadDirect(e.address), e.value) << "SFR 0x" << std::hex << unsigned(e.address);
    }
}

// TMOD 0x89, TCON 0x88, TL0 0x8A, TL1 0x8B, TH0 0x8C, TH1 0x8D, T2CON 0xC8,
// RCAP2L/H 0xCA/0xCB, TL2/TH2 0xCC/0xCD.
INSTANTIATE_TEST_SUITE_P(
    Table, TimerModes,
    ::testing::Values(
        // 13 bits: TH and TL's low 5 bits; a prescaler rollover clears TL's top bits.
        TimerCase{"Mode0Overflow",
                  {{0x89, 0x00}, {0x8C, 0xFF}, {0x8A, 0x1E}, {0x88, 0x10}},
                  3,
                  {{0x8A, 0x01}, {0x8C, 0x00}, {0x88, 0x30}}},
        TimerCase{"Mode0KeepsTopBitsOfTl",
                  {{0x89, 0x00}, {0x8C, 0x10}, {0x8A, 0xE5}, {0x88, 0x10}},
                  2,
                  {{0x8A, 0xE7}, {0x8C, 0x10}, {0x88, 0x10}}},
        TimerCase{"Mode0CarryIntoTh",
                  {{0x89, 0x00}, {0x8C, 0x10}, {0x8A, 0xFE}, {0x88, 0x10}},
                  3,
                  {{0x8A, 0x01}, {0x8C, 0x11}, {0x88, 0x10}}},
        TimerCase{"Mode1Overflow",
                  {{0x89, 0x01}, {0x8C, 0xFF}, {0x8A, 0xFE}, {0x88, 0x10}},
                  5,
                  {{0x8A, 0x03}, {0x8C, 0x00}, {0x88, 0x30}}},
        TimerCase{
            "Mode1LongRun", {{0x89, 0x01}, {0x88, 0x10}}, 65536 * 3 + 7, {{0x8A, 0x07}, {0x8C, 0x00}, {0x88, 0x30}}},
        // Two reloads from TH: 2 cycles to the first overflow, 16 a period.
        TimerCase{"Mode2Reload",
                  {{0x89, 0x02}, {0x8C, 0xF0}, {0x8A, 0xFE}, {0x88, 0x10}},
                  20,
                  {{0x8A, 0xF2}, {0x8C, 0xF0}, {0x88, 0x30}}},
        // TL0 on TR0/TF0, TH0 on TR1/TF1.
        TimerCase{"Mode3SplitsTimer0",
                  {{0x89, 0x03}, {0x8A, 0xFF}, {0x8C, 0xFE}, {0x88, 0x50}},
                  2,
                  {{0x8A, 0x01}, {0x8C, 0x00}, {0x88, 0xF0}}},
        TimerCase{"Mode3TlOnly",
                  {{0x89, 0x03}, {0x8A, 0xFF}, {0x8C, 0xFE}, {0x88, 0x10}},
                  2,
                  {{0x8A, 0x01}, {0x8C, 0xFE}, {0x88, 0x30}}},
        TimerCase{"Timer1Mode3Holds", {{0x89, 0x30}, {0x8B, 0x10}, {0x88, 0x40}}, 50, {{0x8B, 0x10}}},
        TimerCase{"StoppedTimersHold", {{0x89, 0x11}, {0x8A, 0x10}, {0x8B, 0x20}}, 50, {{0x8A, 0x10}, {0x8B, 0x20}}},
        // Timer 1 mode 2 beside timer 0 mode 1.
        TimerCase{"BothTimers",
                  {{0x89, 0x21}, {0x8D, 0xFD}, {0x8B, 0xFD}, {0x8A, 0xF0}, {0x88, 0x50}},
                  10,
                  {{0x8A, 0xFA}, {0x8B, 0xFE}, {0x88, 0xD0}}},
        // Gate: INT0 (P3.2) low holds timer 0 even with TR0 set.
        TimerCase{"GateClosedByInt0Latch", {{0x89, 0x09}, {0xB0, 0xFB}, {0x88, 0x11}}, 10, {{0x8A, 0x00}}},
        TimerCase{"GateOpen", {{0x89, 0x09}, {0x88, 0x11}}, 10, {{0x8A, 0x0A}}},
        // Counter mode ignores the clock.
        TimerCase{"CounterIgnoresCycles", {{0x89, 0x05}, {0x88, 0x10}}, 10, {{0x8A, 0x00}}},
        // Timer 2: auto-reload from RCAP2, capture mode free-running, baud-rate generator.
        TimerCase{"Timer2Reload",
                  {{0xCB, 0xFF}, {0xCA, 0xF0}, {0xCD, 0xFF}, {0xCC, 0xFE}, {0xC8, 0x04}},
                  20,
                  {{0xCC, 0xF2}, {0xCD, 0xFF}, {0xC8, 0x84}}},
        TimerCase{"Timer2Capture",
                  {{0xCB, 0x12}, {0xCA, 0x34}, {0xCD, 0xFF}, {0xCC, 0xFE}, {0xC8, 0x05}},
                  3,
                  {{0xCC, 0x01}, {0xCD, 0x00}, {0xCB, 0x12}, {0xC8, 0x85}}},
        TimerCase{"Timer2BaudSixPerCycleNoTf2",
                  {{0xCB, 0xFF}, {0xCA, 0xFA}, {0xCD, 0xFF}, {0xCC, 0xF0}, {0xC8, 0x14}},
                  3,
                  {{0xCC, 0xFC}, {0xCD, 0xFF}, {0xC8, 0x14}}}),
    [](const ::testing::TestParamInfo<TimerCase>& test) { return std::string(test.param.name); });

TEST(TimerInputs, GateFollowsInt0Pin) {
    auto core = std::make_unique<Core8051>();
    core->WriteDirect(0x89, 0x09);  // timer 0 mode 1, gated
    core->WriteDirect(0x88, 0x11);  // TR0, INT0 edge-triggered
    core->SetPortPins(3, 0xFB);     // INT0 low: held
    core->Run(10);
    EXPECT_EQ(core->ReadDirect(0x8A), 0x00);
    core->SetPortPins(3, 0xFF);
    core->Run(10);
    EXPECT_EQ(core->ReadDirect(0x8A), 0x0A);
}

TEST(TimerInputs, CountersCountFallingEdges) {
    auto core = std::make_unique<Core8051>();
    core->WriteDirect(0x89, 0x55);  // both timers counters in mode 1
    core->WriteDirect(0x88, 0x50);
    for (int k = 0; k < 3; ++k) {
        core->SetPortPins(3, 0xCF);  // T0 and T1 low: one falling edge each
        core->Run(5);
        core->SetPortPins(3, 0xEF);  // T1 rises: no count
        core->SetPortPins(3, 0xFF);
    }
    EXPECT_EQ(core->ReadDirect(0x8A), 3);
    EXPECT_EQ(core->ReadDirect(0x8B), 3);
    // Timer 2 as a counter on T2 (P1.0).
    core->WriteDirect(0xC8, 0x06);
    core->SetPortPins(1, 0xFE);
    core->SetPortPins(1, 0xFF);
    core->SetPortPins(1, 0xFE);
    EXPECT_EQ(core->ReadDirect(0xCC), 2);
}

TEST(TimerInputs, T2exCapturesAndReloads) {
    auto core = std::make_unique<Core8051>();
    core->WriteDirect(0xCD, 0x12);
    core->WriteDirect(0xCC, 0x34);
    core->WriteDirect(0xC8, 0x09);  // capture, EXEN2, stopped
    core->SetPortPins(1, 0xFD);     // T2EX falls
    EXPECT_EQ(core->ReadDirect(0xCB), 0x12);
    EXPECT_EQ(core->ReadDirect(0xCA), 0x34);
    EXPECT_EQ(core->ReadDirect(0xC8), 0x49) << "EXF2";
    core->SetPortPins(1, 0xFF);
    core->WriteDirect(0xCB, 0xAB);
    core->WriteDirect(0xCA, 0xCD);
    core->WriteDirect(0xC8, 0x08);  // reload mode, EXEN2
    core->SetPortPins(1, 0xFD);
    EXPECT_EQ(core->ReadDirect(0xCD), 0xAB);
    EXPECT_EQ(core->ReadDirect(0xCC), 0xCD);
}

// A program reads a running timer as it stands after the instruction's
// first machine cycle, and a write lands there too.
TEST(TimerInputs, InstructionsSeeTheRunningCount) {
    auto core = std::make_unique<Core8051>();
    const uint8_t program[] = {0x75, 0x8A, 0x10,  // MOV TL0,#10H  (2 cycles)
                               0xE5, 0x8A};       // MOV A,TL0     (1 cycle)
    std::copy(std::begin(program), std::end(program), core->Code().begin());
    core->WriteDirect(0x89, 0x01);
    core->WriteDirect(0x88, 0x10);
    core->Step();
    EXPECT_EQ(core->ReadDirect(0x8A), 0x11);
    core->Step();
    EXPECT_EQ(core->Acc(), 0x12);
}

// ---- interrupts ----

struct InterruptCase {
    const char* name;
    std::vector<SfrValue> setup;                                  // written in order before the steps
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> code;  // placed over the NOPs
    std::function<void(Core8051&)> before;                        // pins and the like
    unsigned steps;
    uint16_t pc;      // after the steps
    unsigned levels;  // InterruptLevelsActive() after the steps
    std::vector<SfrValue> expected;
};

void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }

class InterruptRules : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptRules, Entry) {
    const InterruptCase& c = GetParam();
    auto core = std::make_unique<Core8051>();
    for (const auto& [at, bytes] : c.code) std::copy(bytes.begin(), bytes.end(), core->Code().begin() + at);
    for (const SfrValue& s : c.setup) core->WriteDirect(s.address, s.value);
    if (c.before) c.before(*core);
    for (unsigned k = 0; k < c.steps; ++k) core->Step();
    EXPECT_EQ(core->Pc(), c.pc);
    EXPECT_EQ(core->InterruptLevelsActive(), c.levels);
    for (const SfrValue& e : c.expected) {
        EXPECT_EQ(core->ReadDirect(e.address), e.value) << "SFR 0x" << std::hex << unsigned(e.address);
    }
}

// IE 0xA8 (EA 0x80, EX0 1, ET0 2, EX1 4, ET1 8, ES 0x10, ET2 0x20), IP 0xB8,
// TCON 0x88 (TF1 0x80, TF0 0x20, IE1 8, IT1 4, IE0 2, IT0 1), SCON 0x98, T2CON 0xC8.
INSTANTIATE_TEST_SUITE_P(
    Table, InterruptRules,
    ::testing::Values(
        InterruptCase{"Timer0EnteredAndTf0Cleared",
                      {{0x88, 0x20}, {0xA8, 0x82}},
                      {},
                      {},
                      1,
                      0x000B,
                      1,
                      {{0x88, 0x00}, {0x81, 0x09}, {0x08, 0x01}, {0x09, 0x00}}},
        InterruptCase{"Timer1Vector", {{0x88, 0x80}, {0xA8, 0x88}}, {}, {}, 1, 0x001B, 1, {{0x88, 0x00}}},
        InterruptCase{"DisabledByEa", {{0x88, 0x20}, {0xA8, 0x02}}, {}, {}, 1, 0x0001, 0, {{0x88, 0x20}}},
        InterruptCase{"DisabledBySourceBit", {{0x88, 0x20}, {0xA8, 0x80}}, {}, {}, 1, 0x0001, 0, {}},
        // Level-triggered INT0 keeps IE0 (it follows the pin); edge-triggered clears it.
        InterruptCase{"Int0LevelNotCleared",
                      {{0xA8, 0x81}},
                      {},
                      [](Core8051& c) { c.SetPortPins(3, 0xFB); },
                      1,
                      0x0003,
                      1,
                      {{0x88, 0x02}}},
        InterruptCase{"Int0EdgeCleared",
                      {{0x88, 0x01}, {0xA8, 0x81}},
                      {},
                      [](Core8051& c) { c.SetPortPins(3, 0xFB); },
                      1,
                      0x0003,
                      1,
                      {{0x88, 0x01}}},
        InterruptCase{"Int1EdgeFromLatchWrite",
                      {{0x88, 0x04}, {0xA8, 0x84}},
                      {{0, {0xC2, 0xB3}}},
                      {},
                      1,
                      0x0013,
                      1,
                      {{0x88, 0x04}}},
        // A level the program drives is sampled a machine cycle after the write.
        InterruptCase{"Int1LevelFromLatchWriteOneInstructionLater",
                      {{0xA8, 0x84}},
                      {{0, {0xC2, 0xB3}}},
                      {},
                      1,
                      0x0002,
                      0,
                      {{0x88, 0x00}}},
        InterruptCase{
            "Int1LevelEnteredAfterThat", {{0xA8, 0x84}}, {{0, {0xC2, 0xB3}}}, {}, 2, 0x0013, 1, {{0x88, 0x08}}},
        InterruptCase{"Int0EdgeNeedsAFall", {{0x88, 0x01}, {0xA8, 0x81}}, {}, {}, 1, 0x0001, 0, {{0x88, 0x01}}},
        // RI/TI and TF2/EXF2 stay for the handler.
        InterruptCase{"SerialFlagsStay", {{0x98, 0x03}, {0xA8, 0x90}}, {}, {}, 1, 0x0023, 1, {{0x98, 0x03}}},
        InterruptCase{"Timer2FlagsStay", {{0xC8, 0xC0}, {0xA8, 0xA0}}, {}, {}, 1, 0x002B, 1, {{0xC8, 0xC0}}},
        // Polling order within a level; the high level first.
        InterruptCase{"PollingOrder", {{0x88, 0xA0}, {0xA8, 0x8A}}, {}, {}, 1, 0x000B, 1, {{0x88, 0x80}}},
        InterruptCase{
            "HighPriorityFirst", {{0x88, 0xA0}, {0xB8, 0x08}, {0xA8, 0x8A}}, {}, {}, 1, 0x001B, 2, {{0x88, 0x20}}},
        // A pending low request waits for RETI of a low handler; a high one
        // interrupts it after one of its instructions; nothing interrupts a high one.
        InterruptCase{"LowWaitsForLow", {{0x88, 0xA0}, {0xA8, 0x8A}}, {}, {}, 3, 0x000D, 1, {{0x88, 0x80}}},
        InterruptCase{"HighInterruptsLow",
                      {{0x88, 0x20}, {0xB8, 0x08}, {0xA8, 0x8A}},
                      {},
                      [](Core8051& c) {
                          c.Step();
                          c.WriteDirect(0x88, 0x80);
                      },
                      1,
                      0x001B,
                      3,
                      {}},
        InterruptCase{"NothingInterruptsHigh",
                      {{0x88, 0x80}, {0xB8, 0x0A}, {0xA8, 0x8A}},
                      {},
                      [](Core8051& c) {
                          c.Step();
                          c.WriteDirect(0x88, 0x20);
                      },
                      2,
                      0x001D,
                      2,
                      {{0x88, 0x20}}},
        // After RETI one more instruction runs before a pending interrupt.
        InterruptCase{"OneInstructionAfterReti",
                      {{0x81, 0x30}, {0x88, 0x20}, {0xA8, 0x82}},
                      {{0x0B, {0x32}}},
                      [](Core8051& c) {
                          c.Step();
                          c.WriteDirect(0x88, 0x20);
                      },
                      1,
                      0x0001,
                      0,
                      {{0x88, 0x20}}},
        InterruptCase{"EnteredAgainAfterThatInstruction",
                      {{0x81, 0x30}, {0x88, 0x20}, {0xA8, 0x82}},
                      {{0x0B, {0x32}}},
                      [](Core8051& c) {
                          c.Step();
                          c.WriteDirect(0x88, 0x20);
                      },
                      2,
                      0x000B,
                      1,
                      {{0x88, 0x00}}},
        // So after a write to IE or IP by an instruction.
        InterruptCase{"OneInstructionAfterIeWrite", {{0x88, 0x20}}, {{0, {0x75, 0xA8, 0x82}}}, {}, 1, 0x0003, 0, {}},
        InterruptCase{"OneInstructionAfterIpWrite",
                      {{0x88, 0xA0}, {0xA8, 0x8A}},
                      {{0x0B, {0x75, 0xB8, 0x08}}},
                      {},
                      2,
                      0x000E,
                      1,
                      {}},
        InterruptCase{"EnteredAfterIpWriteAndOneMore",
                      {{0x88, 0xA0}, {0xA8, 0x8A}},
                      {{0x0B, {0x75, 0xB8, 0x08}}},
                      {},
                      3,
                      0x001B,
                      3,
                      {}},
        InterruptCase{"EnteredAfterIeWriteAndOneMore", {{0x88, 0x20}}, {{0, {0x75, 0xA8, 0x82}}}, {}, 2, 0x000B, 1, {}},
        // RET does not end the level.
        InterruptCase{
            "RetKeepsTheLevel", {{0x81, 0x30}, {0x88, 0x20}, {0xA8, 0x82}}, {{0x0B, {0x22}}}, {}, 2, 0x0001, 1, {}}),
    [](const ::testing::TestParamInfo<InterruptCase>& test) { return std::string(test.param.name); });

TEST(InterruptEntry, PushesPcAndTakesTwoCycles) {
    auto core = std::make_unique<Core8051>();
    core->SetPc(0x1234);
    core->WriteDirect(0x88, 0x20);
    core->WriteDirect(0xA8, 0x82);
    EXPECT_EQ(core->Step(), 1u + 2u);
    EXPECT_EQ(core->Pc(), 0x000B);
    EXPECT_EQ(core->Sp(), 0x09);
    EXPECT_EQ(core->Iram()[0x08], 0x35);
    EXPECT_EQ(core->Iram()[0x09], 0x12);
    EXPECT_EQ(core->InterruptCount(), 1u);

    auto s51 = std::make_unique<Core8051>();
    s51->SetS51Timing(true);
    s51->WriteDirect(0x88, 0x20);
    s51->WriteDirect(0xA8, 0x82);
    EXPECT_EQ(s51->Step(), 1u + 1u);
}

// A timer overflow in a run enters its handler at the instruction after it,
// and a breakpoint on the vector stops there.
TEST(InterruptEntry, TimerOverflowInARun) {
    auto core = std::make_unique<Core8051>();
    core->SetPc(0x0100);
    core->WriteDirect(0x89, 0x02);
    core->WriteDirect(0x8C, 0x9C);  // 100 cycles a period
    core->WriteDirect(0x8A, 0x9C);
    core->WriteDirect(0xA8, 0x82);
    core->WriteDirect(0x88, 0x10);
    BreakpointSet breaks;
    breaks.Add(0x000B);
    const RunResult r = core->Run(1000, &breaks);
    EXPECT_EQ(r.reason, StopReason::kBreakpoint);
    EXPECT_EQ(r.instructions, 100u);
    EXPECT_EQ(r.cycles, 102u);
    EXPECT_EQ(core->Pc(), 0x000B);
    EXPECT_EQ(core->ReadDirect(0x8A), 0x9E) << "the timer ran on during the entry";
}

// ---- serial port ----

// Mode 1 from timer 1 in mode 2 at TH1=0xFD: 3 cycles an overflow, 10 bits
// of 32 overflows (16 with SMOD).
struct SerialTiming {
    bool smod;
    bool s51;
    uint64_t cycles;
};

class SerialTransmit : public ::testing::TestWithParam<SerialTiming> {};

TEST_P(SerialTransmit, TiAfterTenBits) {
    const SerialTiming t = GetParam();
    auto core = std::make_unique<Core8051>();
    core->SetS51Timing(t.s51);
    core->WriteDirect(0x98, 0x40);  // mode 1
    core->WriteDirect(0x89, 0x20);
    core->WriteDirect(0x8D, 0xFD);
    core->WriteDirect(0x8B, 0xFD);
    core->WriteDirect(0x87, t.smod ? 0x80 : 0x00);
    core->WriteDirect(0x88, 0x40);
    core->WriteDirect(0x99, 'Z');
    core->Run(t.cycles - 1);
    EXPECT_EQ(core->ReadDirect(0x98) & 0x02, 0);
    EXPECT_EQ(core->TakeSerialOutput(), "");
    core->Run(1);
    EXPECT_EQ(core->ReadDirect(0x98) & 0x02, 0x02);
    EXPECT_EQ(core->TakeSerialOutput(), "Z");
    EXPECT_EQ(core->TakeSerialOutput(), "") << "taken once";
    EXPECT_EQ(core->ReadDirect(0x99), 0x00) << "SBUF reads the receive buffer";
}

INSTANTIATE_TEST_SUITE_P(Timings, SerialTransmit,
                         ::testing::Values(SerialTiming{false, false, 960}, SerialTiming{true, false, 480},
                                           SerialTiming{false, true, 480}));

TEST(SerialTransmit, Timer2BaudRate) {
    auto core = std::make_unique<Core8051>();
    core->WriteDirect(0x98, 0x40);
    core->WriteDirect(0xCB, 0xFF);
    core->WriteDirect(0xCA, 0xDC);  // 36 increments = 6 cycles an overflow
    core->WriteDirect(0xCD, 0xFF);
    core->WriteDirect(0xCC, 0xDC);
    core->WriteDirect(0xC8, 0x34);  // RCLK, TCLK, TR2
    core->WriteDirect(0x99, 'x');
    core->Run(10 * 16 * 6 - 1);
    EXPECT_EQ(core->TakeSerialOutput(), "");
    core->Run(1);
    EXPECT_EQ(core->TakeSerialOutput(), "x");
}

TEST(SerialReceive, BytesArriveAtTheBaudRateWhileRenIsSet) {
    auto core = std::make_unique<Core8051>();
    core->WriteDirect(0x89, 0x20);
    core->WriteDirect(0x8D, 0xFD);
    core->WriteDirect(0x8B, 0xFD);
    core->WriteDirect(0x88, 0x40);
    core->WriteDirect(0x98, 0x40);  // mode 1, REN off
    core->FeedSerialInput("ok");
    core->Run(2000);
    EXPECT_EQ(core->ReadDirect(0x98) & 0x01, 0) << "nothing received without REN";
    EXPECT_EQ(core->PendingSerialInput(), 2u);

    core->WriteDirect(0x98, 0x50);
    core->Run(958);
    EXPECT_EQ(core->ReadDirect(0x98) & 0x01, 0);
    core->Run(10);
    EXPECT_EQ(core->ReadDirect(0x98) & 0x05, 0x05) << "RI and the stop bit in RB8";
    EXPECT_EQ(core->ReadDirect(0x99), 'o');
    core->WriteDirect(0x98, 0x50);  // clear RI
    core->Run(970);
    EXPECT_EQ(core->ReadDirect(0x99), 'k');
    EXPECT_EQ(core->PendingSerialInput(), 0u);
}

TEST(SerialReceive, OverrunLosesTheByte) {
    auto core = std::make_unique<Core8051>();
    core->WriteDirect(0x89, 0x20);
    core->WriteDirect(0x8D, 0xFD);
    core->WriteDirect(0x8B, 0xFD);
    core->WriteDirect(0x88, 0x40);
    core->WriteDirect(0x98, 0x50);
    core->FeedSerialInput("ab");
    core->Run(3000);  // RI left set while 'b' arrives
    EXPECT_EQ(core->ReadDirect(0x99), 'a');
    EXPECT_EQ(core->PendingSerialInput(), 0u);
}

// ---- idle and power-down ----

TEST(PowerModes, IdleWaitsForAnInterruptWhileTimersRun) {
    auto core = std::make_unique<Core8051>();
    const uint8_t program[] = {0x75, 0x87, 0x01};  // MOV PCON,#01H
    std::copy(std::begin(program), std::end(program), core->Code().begin());
    core->WriteDirect(0x89, 0x01);
    core->WriteDirect(0x8C, 0xFF);
    core->WriteDirect(0x8A, 0x00);  // 256 cycles to the overflow
    core->WriteDirect(0xA8, 0x82);
    core->WriteDirect(0x88, 0x10);
    EXPECT_EQ(core->Step(), 2u);
    EXPECT_TRUE(core->Idle());
    EXPECT_EQ(core->Step(), 1u) << "idle: one machine cycle a step";
    EXPECT_EQ(core->Pc(), 0x0003);
    const RunResult r = core->Run(1000);
    EXPECT_FALSE(core->Idle());
    EXPECT_EQ(core->ReadDirect(0x87) & 0x01, 0) << "IDL cleared by the interrupt";
    EXPECT_EQ(core->InterruptCount(), 1u);
    EXPECT_EQ(core->Iram()[0x08], 0x03) << "returns after the instruction that set IDL";
    EXPECT_GT(r.instructions, 0u);
}

TEST(PowerModes, IdleWithNothingToWakeItReturns) {
    auto core = std::make_unique<Core8051>();
    core->WriteDirect(0x87, 0x01);
    const RunResult r = core->Run(1'000'000'000'000ull);
    EXPECT_EQ(r.reason, StopReason::kInstructionLimit);
    EXPECT_EQ(r.instructions, 0u);
    EXPECT_EQ(r.cycles, 1'000'000'000'000ull);
    EXPECT_TRUE(core->Idle());
}

TEST(PowerModes, PowerDownStopsEverythingUntilReset) {
    auto core = std::make_unique<Core8051>();
    const uint8_t program[] = {0x75, 0x87, 0x02};  // MOV PCON,#02H
    std::copy(std::begin(program), std::end(program), core->Code().begin());
    core->WriteDirect(0x89, 0x01);
    core->WriteDirect(0x88, 0x10);
    RunResult r = core->Run(100);
    EXPECT_EQ(r.reason, StopReason::kPoweredDown);
    EXPECT_EQ(r.instructions, 1u);
    EXPECT_TRUE(core->PoweredDown());
    const uint8_t tl0 = core->ReadDirect(0x8A);
    r = core->Run(100);
    EXPECT_EQ(r.reason, StopReason::kPoweredDown);
    EXPECT_EQ(r.instructions, 0u);
    EXPECT_EQ(core->Step(), 0u);
    EXPECT_EQ(core->ReadDirect(0x8A), tl0) << "timers stopped";
    EXPECT_EQ(core->Pc(), 0x0003);
    core->Reset();
    EXPECT_FALSE(core->PoweredDown());
    r = core->Run(5);
    EXPECT_EQ(r.instructions, 1u) << "runs again from address 0";
    EXPECT_EQ(r.reason, StopReason::kPoweredDown);
}

}  // namespace
}  // namespace zelkar::sim8051
