// --sim: a simulated probe with an 8051 core behind it, attached to the
// driver library in place of the operating system's HID devices for as
// long as this object lives. The chip runs in real time at its clock.
#pragma once

#include <zelkar/zelkar_native.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "hosttool/probe/simulated_chip.h"
#include "simprobe/simulated_hid_bus.h"

namespace zelkar::tool {

class SimulatedProbeAttachment {
public:
    explicit SimulatedProbeAttachment(const SimulatedChip& chip);
    ~SimulatedProbeAttachment();
    SimulatedProbeAttachment(const SimulatedProbeAttachment&) = delete;
    SimulatedProbeAttachment& operator=(const SimulatedProbeAttachment&) = delete;

    std::string TakeSerialOutput() { return probe_->TakeSerialOutput(); }
    void FeedSerialInput(std::string_view bytes) { probe_->FeedSerialInput(bytes); }

private:
    static std::uint32_t SlowWrite(void* context, intptr_t device, const std::uint8_t* report, unsigned timeoutMs);

    sim::SimulatedHidBus bus_;
    std::shared_ptr<sim::SimulatedProbe> probe_;
    ZelkarHidPort busPort_{};  // the bus's own, behind port_ on a slow link
    ZelkarHidPort port_{};
    unsigned reportWriteMs_ = 0;
};

}  // namespace zelkar::tool
