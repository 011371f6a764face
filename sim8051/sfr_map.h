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

// Index into the 128-byte SFR array for an address 0x80-0xFF.
constexpr unsigned Index(uint8_t address) { return address - 0x80u; }

// Ports are the SFRs at 0x80, 0x90, 0xA0, 0xB0.
constexpr bool IsPort(uint8_t address) { return (address & 0xCF) == 0x80; }
constexpr unsigned PortNumber(uint8_t address) { return (address >> 4) & 3; }

// Reset state: ports high, SP=0x07, everything else zero.
inline constexpr uint8_t kResetSp = 0x07;
inline constexpr uint8_t kResetPort = 0xFF;

}  // namespace zelkar::sim8051::sfr
