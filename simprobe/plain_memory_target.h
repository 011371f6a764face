// A target without an instruction set: memory that keeps what is written and
// a PC that moves one address per instruction (wrapping at 0xFFFF). Reset
// sets only the PC to 0; memory and SFRs keep their contents.
//
// Tests that need a loop or a jump script it: SetJump(from, to) makes the
// instruction at 'from' continue at 'to' (to == from is a tight loop that a
// go never leaves on its own).
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "simprobe/target.h"

namespace zelkar::sim {

class PlainMemoryTarget : public Target {
public:
    void Reset() override;
    void Step() override;
    uint16_t Pc() const override { return pc_; }
    void SetPc(uint16_t pc) override { pc_ = pc; }

    std::span<uint8_t, kCodeSpaceSize> Code() override { return code_; }
    std::span<uint8_t, kXdataSpaceSize> Xdata() override { return xdata_; }
    std::span<uint8_t, kIramSize> Iram() override { return iram_; }
    std::span<uint8_t, kSfrCount> Sfr() override { return sfr_; }

    uint64_t Cycles() const override { return steps_; }

    void SetJump(uint16_t from, uint16_t to) { jumps_[from] = to; }
    void ClearJumps() { jumps_.clear(); }

    uint64_t StepsExecuted() const { return steps_; }
    uint64_t ResetCount() const { return resets_; }

private:
    uint16_t pc_ = 0;
    uint64_t steps_ = 0;
    uint64_t resets_ = 0;
    std::map<uint16_t, uint16_t> jumps_;
    std::array<uint8_t, kCodeSpaceSize> code_{};
    std::array<uint8_t, kXdataSpaceSize> xdata_{};
    std::array<uint8_t, kIramSize> iram_{};
    std::array<uint8_t, kSfrCount> sfr_{};
};

}  // namespace zelkar::sim
