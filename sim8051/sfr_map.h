// SFR addresses and reset values of the 8051/8052 core.
#pragma once

#include <cstdint>

namespace zelkar::sim8051::sfr {

inline constexpr uint8_t kP0 = 0x80;
inline constexpr uint8_t kSp = 0x81;
inline constexpr uint8_t kDpl = 0x82;
inline constexpr uint8_t kDph = 0x83;
inline constexpr uint8_t kPcon = 0x87;
inline constexpr uint8_t kTcon = 0x88;
inline constexpr uint8_t kTmod = 0x89;
inline constexpr uint8_t kP1 = 0x90;
inline constexpr uint8_t kScon = 0x98;
inline constexpr uint8_t kSbuf = 0x99;
inline constexpr uint8_t kP2 = 0xA0;
inline constexpr uint8_t kIe = 0xA8;
inline constexpr uint8_t kP3 = 0xB0;
inline constexpr uint8_t kIp = 0xB8;
inline constexpr uint8_t kT2con = 0xC8;
inline constexpr uint8_t kTl0 = 0x8A;
inline constexpr uint8_t kTl1 = 0x8B;
inline constexpr uint8_t kTh0 = 0x8C;
inline constexpr uint8_t kTh1 = 0x8D;
inline constexpr uint8_t kRcap2l = 0xCA;
inline constexpr uint8_t kRcap2h = 0xCB;
inline constexpr uint8_t kTl2 = 0xCC;
inline constexpr uint8_t kTh2 = 0xCD;
inline constexpr uint8_t kPsw = 0xD0;
inline constexpr uint8_t kAcc = 0xE0;
inline constexpr uint8_t kB = 0xF0;

// PSW bits.
inline constexpr uint8_t kPswCy = 0x80;
inline constexpr uint8_t kPswAc = 0x40;
inline constexpr uint8_t kPswF0 = 0x20;
inline constexpr uint8_t kPswRs = 0x18;
inline constexpr uint8_t kPswOv = 0x04;
inline constexpr uint8_t kPswF1 = 0x02;
inline constexpr uint8_t kPswP = 0x01;

// TCON bits.
inline constexpr uint8_t kTconIt0 = 0x01;
inline constexpr uint8_t kTconIe0 = 0x02;
inline constexpr uint8_t kTconIt1 = 0x04;
inline constexpr uint8_t kTconIe1 = 0x08;
inline constexpr uint8_t kTconTr0 = 0x10;
inline constexpr uint8_t kTconTf0 = 0x20;
inline constexpr uint8_t kTconTr1 = 0x40;
inline constexpr uint8_t kTconTf1 = 0x80;
// SCON bits.
inline constexpr uint8_t kSconRi = 0x01;
inline constexpr uint8_t kSconTi = 0x02;
inline constexpr uint8_t kSconRb8 = 0x04;
inline constexpr uint8_t kSconRen = 0x10;
// T2CON bits.
inline constexpr uint8_t kT2conCpRl2 = 0x01;
inline constexpr uint8_t kT2conCt2 = 0x02;
inline constexpr uint8_t kT2conTr2 = 0x04;
inline constexpr uint8_t kT2conExen2 = 0x08;
inline constexpr uint8_t kT2conTclk = 0x10;
inline constexpr uint8_t kT2conRclk = 0x20;
inline constexpr uint8_t kT2conExf2 = 0x40;
inline constexpr uint8_t kT2conTf2 = 0x80;
// PCON bits.
inline constexpr uint8_t kPconIdl = 0x01;
inline constexpr uint8_t kPconPd = 0x02;
inline constexpr uint8_t kPconSmod = 0x80;
// IE bits; IP uses the same positions for the priorities.
inline constexpr uint8_t kIeEa = 0x80;

// Index into the 128-byte SFR array for an address 0x80-0xFF.
constexpr unsigned Index(uint8_t address) { return address - 0x80u; }

// Ports are the SFRs at 0x80, 0x90, 0xA0, 0xB0.
constexpr unsigned PortNumber(uint8_t address) { return (address >> 4) & 3; }

// How instructions reach an SFR: plain storage, a port (reads see latch
// AND pins), ACC/PSW (parity), a peripheral register whose write has side
// effects, or one whose read must first bring the peripherals up to date.
enum Access : uint8_t { kPlain, kPortAccess, kParityWrite, kPeripheralWrite, kPeripheralRead };
inline constexpr auto kAccess = [] {
    struct Table {
        uint8_t v[128] = {};
        constexpr uint8_t operator[](unsigned i) const { return v[i]; }
    } t;
    for (uint8_t a : {kP0, kP1, kP2, kP3}) t.v[Index(a)] = kPortAccess;
    t.v[Index(kAcc)] = t.v[Index(kPsw)] = kParityWrite;
    for (uint8_t a : {kPcon, kTmod, kIe, kIp, kRcap2l, kRcap2h}) t.v[Index(a)] = kPeripheralWrite;
    // Counters, and flags an overflow or a byte sets in the middle of the
    // reading instruction.
    for (uint8_t a : {kTl0, kTl1, kTh0, kTh1, kTl2, kTh2, kSbuf, kTcon, kScon, kT2con}) t.v[Index(a)] = kPeripheralRead;
    return t;
}();

// Reset state: ports high, SP=0x07, everything else zero.
inline constexpr uint8_t kResetSp = 0x07;
inline constexpr uint8_t kResetPort = 0xFF;

}  // namespace zelkar::sim8051::sfr
