// The chip behind the probe. Kept to what an 8051 core offers anyway, so a
// real core can stand in for the plain memory model without changing the
// probe: reset, one instruction, the PC, and the four memory arrays.
// Running until a breakpoint is the probe's job, built on Step().
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelkar::sim {

inline constexpr std::size_t kCodeSpaceSize = 0x10000;
inline constexpr std::size_t kXdataSpaceSize = 0x10000;
inline constexpr std::size_t kIramSize = 0x100;
inline constexpr std::size_t kSfrCount = 0x80;  // direct addresses 0x80-0xFF
inline constexpr uint16_t kSfrBase = 0x80;

class Target {
public:
    virtual ~Target() = default;

    virtual void Reset() = 0;
    virtual void Step() = 0;  // exactly one instruction
    virtual uint16_t Pc() const = 0;
    virtual void SetPc(uint16_t pc) = 0;

    virtual std::span<uint8_t, kCodeSpaceSize> Code() = 0;
    virtual std::span<uint8_t, kXdataSpaceSize> Xdata() = 0;
    virtual std::span<uint8_t, kIramSize> Iram() = 0;
    virtual std::span<uint8_t, kSfrCount> Sfr() = 0;  // index = address - 0x80

    // Runs at most maxInstructions, stopping before an instruction at one of
    // the breakpoints except the first one of the run; true when it stopped
    // at a breakpoint. A core with a fast loop of its own overrides it.
    virtual bool Run(unsigned maxInstructions, const std::vector<uint16_t>& breakpoints);
    // The code flash the chip has; code beyond it reads as erased.
    virtual void SetFlashSize(uint32_t) {}
    // Machine cycles executed so far; a target without timing counts one
    // per instruction.
    virtual uint64_t Cycles() const = 0;
    // The chip's serial port, where it has one: bytes sent since the last
    // call, and bytes to receive.
    virtual std::string TakeSerialOutput() { return {}; }
    virtual void FeedSerialInput(std::string_view) {}
};

}  // namespace zelkar::sim
