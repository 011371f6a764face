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

}  // namespace zelkar::tool
