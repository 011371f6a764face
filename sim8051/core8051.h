// An MCS-51 (8052 memory layout) instruction-set core: registers and
// memories only, no timers, serial port or interrupts. SFRs are plain
// storage, except that ACC writes keep PSW.P equal to ACC's parity and
// port reads see latch AND pins. See sim8051/README.md for the choices made
// where the chip leaves behaviour open.
#pragma once

#include <cstdint>
#include <span>

#include "sim8051/alu.h"
#include "sim8051/breakpoints.h"
#include "sim8051/sfr_map.h"

namespace zelkar::sim8051 {

enum class StopReason : uint8_t {
  kInstructionLimit,  // ran maxInstructions
  kBreakpoint,        // PC reached a breakpoint (not yet executed)
};

struct RunResult {
  StopReason reason;
  uint64_t instructions;  // executed by this run
  uint64_t cycles;        // machine cycles of those instructions
};

// About 200 KB: allocate it on the heap.
class Core8051 {
 public:
  static constexpr uint32_t kCodeSize = 0x10000;
  static constexpr uint32_t kXdataSize = 0x10000;
  static constexpr uint32_t kIramSize = 0x100;
  static constexpr uint32_t kSfrSize = 0x80;

  // Memories zeroed, flash 64 KB, pins high, then Reset().
  Core8051();

  // Chip reset: PC=0, SFRs to their reset values (SP=0x07, P0-P3=0xFF,
  // the rest 0). Code, XDATA and internal RAM keep their contents.
  void Reset();

  // Executes one instruction; returns its machine cycles.
  uint32_t Step();

  // Executes up to maxInstructions. Stops before an instruction whose
  // address is in `breakpoints`, except the first one of the run, so a run
  // can leave a breakpoint it stopped at.
  RunResult Run(uint64_t maxInstructions, const BreakpointSet* breakpoints = nullptr);

  uint16_t Pc() const { return pc_; }
  void SetPc(uint16_t pc) { pc_ = pc; }
  // Machine cycles executed since construction.
  uint64_t CycleCount() const { return cycles_; }

  // Code space as the CPU sees it: bytes at or beyond the flash size read
  // as 0xFF (erased flash), for fetches and MOVC alike. The Code() array
  // stays 64 KB; the size only limits what the CPU reads.
  uint32_t FlashSize() const { return flashSize_; }
  void SetFlashSize(uint32_t bytes);  // 1..65536
  uint8_t ReadCode(uint16_t address) const { return address < flashSize_ ? code_[address] : 0xFF; }

  // Raw memories. A raw write to ACC or PSW through Sfr() leaves PSW.P
  // stale until the next Step()/Run() or WriteDirect(), which recompute it.
  std::span<uint8_t, kCodeSize> Code() { return std::span<uint8_t, kCodeSize>(code_, kCodeSize); }
  std::span<const uint8_t, kCodeSize> Code() const { return std::span<const uint8_t, kCodeSize>(code_, kCodeSize); }
  std::span<uint8_t, kXdataSize> Xdata() { return std::span<uint8_t, kXdataSize>(xdata_, kXdataSize); }
  std::span<const uint8_t, kXdataSize> Xdata() const { return std::span<const uint8_t, kXdataSize>(xdata_, kXdataSize); }
  std::span<uint8_t, kIramSize> Iram() { return std::span<uint8_t, kIramSize>(iram_, kIramSize); }
  std::span<const uint8_t, kIramSize> Iram() const { return std::span<const uint8_t, kIramSize>(iram_, kIramSize); }
  // Index 0 is address 0x80.
  std::span<uint8_t, kSfrSize> Sfr() { return std::span<uint8_t, kSfrSize>(sfr_, kSfrSize); }
  std::span<const uint8_t, kSfrSize> Sfr() const { return std::span<const uint8_t, kSfrSize>(sfr_, kSfrSize); }

  // Direct addressing: 0x00-0x7F internal RAM, 0x80-0xFF SFRs. A port read
  // returns latch AND pins, like MOV A,P1.
  uint8_t ReadDirect(uint8_t address) const {
    return address < 0x80 ? iram_[address] : ReadSfr(address);
  }
  void WriteDirect(uint8_t address, uint8_t value) {
    if (address < 0x80) {
      iram_[address] = value;
    } else {
      WriteSfr(address, value);
    }
  }
  // Bit addressing: 0x00-0x7F are bits of 0x20-0x2F, 0x80-0xFF bits of
  // the SFRs whose address is a multiple of 8.
  bool ReadBit(uint8_t bit) const { return (ReadDirect(BitByte(bit)) >> (bit & 7)) & 1; }
  void WriteBit(uint8_t bit, bool value);

  uint8_t Acc() const { return SfrAt(sfr::kAcc); }
  void SetAcc(uint8_t value) { SetA(value); }
  uint8_t B() const { return SfrAt(sfr::kB); }
  uint8_t Psw() const { return uint8_t((SfrAt(sfr::kPsw) & ~sfr::kPswP) | alu::kParity[Acc()]); }
  uint8_t Sp() const { return SfrAt(sfr::kSp); }
  uint16_t Dptr() const { return uint16_t(SfrAt(sfr::kDph) << 8 | SfrAt(sfr::kDpl)); }
  unsigned Bank() const { return (SfrAt(sfr::kPsw) & sfr::kPswRs) >> 3; }
  // R0-R7 of the bank PSW selects.
  uint8_t R(unsigned n) const { return iram_[RegAddress(n)]; }
  void SetR(unsigned n, uint8_t value) { iram_[RegAddress(n)] = value; }

  // Levels driven onto port pins from outside (default 0xFF). Instructions
  // that read a port see latch AND pins; read-modify-write instructions
  // (ANL/ORL/XRL/INC/DEC/DJNZ/CPL/CLR/SETB/JBC/MOV bit,C) read the latch.
  uint8_t PortPins(unsigned port) const { return pins_[port & 3]; }
  void SetPortPins(unsigned port, uint8_t levels) { pins_[port & 3] = levels; }

 private:
  template <bool kBreaks>
  RunResult RunLoop(uint64_t maxInstructions, const BreakpointSet* breakpoints);
  inline uint32_t Execute(uint16_t& pc, uint32_t flash);

  static constexpr uint8_t BitByte(uint8_t bit) {
    return bit < 0x80 ? uint8_t(0x20 + (bit >> 3)) : uint8_t(bit & 0xF8);
  }
  uint8_t& SfrAt(uint8_t address) { return sfr_[sfr::Index(address)]; }
  const uint8_t& SfrAt(uint8_t address) const { return sfr_[sfr::Index(address)]; }
  unsigned RegAddress(unsigned n) const { return (SfrAt(sfr::kPsw) & sfr::kPswRs) | (n & 7); }

  uint8_t ReadSfr(uint8_t address) const {
    const uint8_t latch = SfrAt(address);
    return sfr::IsPort(address) ? uint8_t(latch & pins_[sfr::PortNumber(address)]) : latch;
  }
  // Read-modify-write instructions see the port latch, not the pins.
  uint8_t ReadDirectLatch(uint8_t address) const {
    return address < 0x80 ? iram_[address] : SfrAt(address);
  }
  void WriteSfr(uint8_t address, uint8_t value) {
    SfrAt(address) = value;
    // PSW.P follows ACC, also when PSW itself is written.
    if (address == sfr::kAcc || address == sfr::kPsw) SyncParity();
  }
  void SetA(uint8_t value) {
    SfrAt(sfr::kAcc) = value;
    uint8_t& psw = SfrAt(sfr::kPsw);
    psw = uint8_t((psw & ~sfr::kPswP) | alu::kParity[value]);
  }
  void SyncParity() { SetA(SfrAt(sfr::kAcc)); }

  alignas(64) uint8_t iram_[kIramSize];
  uint8_t sfr_[kSfrSize];
  uint8_t pins_[4];
  uint16_t pc_ = 0;
  uint32_t flashSize_ = kCodeSize;
  uint64_t cycles_ = 0;
  alignas(64) uint8_t code_[kCodeSize];
  uint8_t xdata_[kXdataSize];
};

}  // namespace zelkar::sim8051
