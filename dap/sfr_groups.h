// The 8051's special function registers by the peripheral they belong to,
// for the adapter's SFR scope.
#pragma once

#include <cstdint>

namespace zelkar::dap {

struct SfrName {
    const char* name;
    std::uint8_t address;
};

// `registers` is a bare pointer that carries no length; `count` is the only bound a reader has.
struct SfrGroup {
    const char* name;
    const SfrName* registers;
    int count;
};

inline constexpr SfrName kPortSfrs[] = {{"P0", 0x80}, {"P1", 0x90}, {"P2", 0xA0}, {"P3", 0xB0}};
// The T2CON, RCAP2 and TL2/TH2 entries belong to timer 2, which the 8052 has and the basic 8051
// lacks.
inline constexpr SfrName kTimerSfrs[] = {{"TCON", 0x88},   {"TMOD", 0x89}, {"TL0", 0x8A},   {"TL1", 0x8B},
                                         {"TH0", 0x8C},    {"TH1", 0x8D},  {"T2CON", 0xC8}, {"RCAP2L", 0xCA},
                                         {"RCAP2H", 0xCB}, {"TL2", 0xCC},  {"TH2", 0xCD}};
inline constexpr SfrName kSerialSfrs[] = {{"SCON", 0x98}, {"SBUF", 0x99}};
inline constexpr SfrName kInterruptSfrs[] = {{"IE", 0xA8}, {"IP", 0xB8}};
inline constexpr SfrName kCoreSfrs[] = {{"ACC", 0xE0}, {"B", 0xF0},   {"PSW", 0xD0}, {"SP", 0x81},
                                        {"DPL", 0x82}, {"DPH", 0x83}, {"PCON", 0x87}};

// The counts are written by hand and must match the arrays above: a third serial register means
// changing that 2 to 3, or it is not shown. Too high a count reads past the array.
inline constexpr SfrGroup kSfrGroups[] = {
    {"Ports", kPortSfrs, 4},           {"Timers", kTimerSfrs, 11},       {"Serial port", kSerialSfrs, 2},
    {"Interrupts", kInterruptSfrs, 2}, {"Core and power", kCoreSfrs, 7},
};

}  // namespace zelkar::dap
