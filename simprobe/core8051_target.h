// The probe's chip as a real MCS-51 core: code flash sized by the chip, go
// runs the core's own fast loop under the hardware breakpoints.
#pragma once

#include <memory>

#include "sim8051/core8051.h"
#include "simprobe/target.h"

namespace zelkar::sim {

class Core8051Target final : public Target {
public:
    Core8051Target();

    void Reset() override { core_->Reset(); }
    void Step() override { core_->Step(); }
    uint16_t Pc() const override { return core_->Pc(); }
    void SetPc(uint16_t pc) override { core_->SetPc(pc); }
    std::span<uint8_t, kCodeSpaceSize> Code() override { return core_->Code(); }
    std::span<uint8_t, kXdataSpaceSize> Xdata() override { return core_->Xdata(); }
    std::span<uint8_t, kIramSize> Iram() override { return core_->Iram(); }
    std::span<uint8_t, kSfrCount> Sfr() override { return core_->Sfr(); }
    bool Run(unsigned maxInstructions, const std::vector<uint16_t>& breakpoints) override;
    void SetFlashSize(uint32_t bytes) override { core_->SetFlashSize(bytes); }
    uint64_t Cycles() const override { return core_->CycleCount(); }
    std::string TakeSerialOutput() override { return core_->TakeSerialOutput(); }
    void FeedSerialInput(std::string_view bytes) override { core_->FeedSerialInput(bytes); }

    sim8051::Core8051& Core() { return *core_; }

private:
    std::unique_ptr<sim8051::Core8051> core_;
    std::vector<uint16_t> lastBreakpoints_;
    sim8051::BreakpointSet breakpointSet_;
};

}  // namespace zelkar::sim
