#include "hosttool/probe/simulated_probe_attachment.h"

#include "simprobe/core8051_target.h"

namespace zelkar::tool {

SimulatedProbeAttachment::SimulatedProbeAttachment(const SimulatedChip& chip) {
    const sim::ProbeSettings settings = sim::InteractiveProbeSettings(chip.chipId, chip.oscillatorHz);
    probe_ = bus_.AddProbe(settings, std::make_unique<sim::Core8051Target>());
    port_ = bus_.Port();
    zelkar_set_hid_port(&port_);
}

SimulatedProbeAttachment::~SimulatedProbeAttachment() { zelkar_set_hid_port(nullptr); }

}  // namespace zelkar::tool
