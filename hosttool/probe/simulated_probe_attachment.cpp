#include "hosttool/probe/simulated_probe_attachment.h"

#include "simprobe/core8051_target.h"

namespace zelkar::tool {

SimulatedProbeAttachment::SimulatedProbeAttachment(const SimulatedChip& chip) {
    sim::ProbeSettings settings;
    settings.chipId = chip.chipId;
    settings.clock = sim::DefaultClockFor(chip.chipId);
    if (chip.oscillatorHz != 0) settings.clock.oscillatorHz = chip.oscillatorHz;
    settings.pace = sim::Pace::RealTime;
    settings.recordLink = false;  // a session may run for hours
    probe_ = bus_.AddProbe(settings, std::make_unique<sim::Core8051Target>());
    port_ = bus_.Port();
    zelkar_set_hid_port(&port_);
}

SimulatedProbeAttachment::~SimulatedProbeAttachment() { zelkar_set_hid_port(nullptr); }

bool ParseChipId(const std::string& text, std::uint16_t* chipId) {
    if (text == "4820" || text == "0x4820") {
        *chipId = sim::kChipId32K;
        return true;
    }
    if (text == "5C13" || text == "5c13" || text == "0x5C13" || text == "0x5c13") {
        *chipId = sim::kChipId8K;
        return true;
    }
    return false;
}

}  // namespace zelkar::tool
