/*
 * Builds a simulated bus with one probe and registers its port with the driver library, removing
 * it on destruction. Without a write delay the registered port is a plain copy of the bus's own;
 * with one, its functions pass through this object.
 */
#include "hosttool/probe/simulated_probe_attachment.h"

#include <chrono>
#include <thread>

#include "simprobe/core8051_target.h"

namespace zelkar::tool {

SimulatedProbeAttachment::SimulatedProbeAttachment(const SimulatedChip& chip) : reportWriteMs_(chip.reportWriteMs) {
    const sim::ProbeSettings settings = sim::InteractiveProbeSettings(chip.chipId, chip.oscillatorHz);
    probe_ = bus_.AddProbe(settings, std::make_unique<sim::Core8051Target>());
    busPort_ = bus_.Port();
    port_ = busPort_;
    if (reportWriteMs_ > 0) {
        // Once the context is this object, every function has to be replaced: the bus's own would
        // take the pointer for their own context. Each wrapper restores the bus's context, and
        // only the write adds a delay.
        port_.context = this;
        port_.enumerate = [](void* context, ZelkarHidDeviceInfo* devices, int capacity) {
            const ZelkarHidPort& bus = static_cast<SimulatedProbeAttachment*>(context)->busPort_;
            return bus.enumerate(bus.context, devices, capacity);
        };
        port_.open = [](void* context, const char* path) {
            const ZelkarHidPort& bus = static_cast<SimulatedProbeAttachment*>(context)->busPort_;
            return bus.open(bus.context, path);
        };
        port_.write = &SlowWrite;
        port_.read = [](void* context, intptr_t device, std::uint8_t* report, unsigned timeoutMs) {
            const ZelkarHidPort& bus = static_cast<SimulatedProbeAttachment*>(context)->busPort_;
            return bus.read(bus.context, device, report, timeoutMs);
        };
        port_.close = [](void* context, intptr_t device) {
            const ZelkarHidPort& bus = static_cast<SimulatedProbeAttachment*>(context)->busPort_;
            bus.close(bus.context, device);
        };
    }
    zelkar_set_hid_port(&port_);
}

// The destructor's body runs before the members are destroyed, so the port is withdrawn while bus_
// and probe_ still exist.
SimulatedProbeAttachment::~SimulatedProbeAttachment() { zelkar_set_hid_port(nullptr); }

std::uint32_t SimulatedProbeAttachment::SlowWrite(void* context, intptr_t device, const std::uint8_t* report,
                                                  unsigned timeoutMs) {
    auto* self = static_cast<SimulatedProbeAttachment*>(context);
    // Sleeps on the caller's thread and outside timeoutMs: at 5 ms, 100 reports take at least 500
    // ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(self->reportWriteMs_));
    return self->busPort_.write(self->busPort_.context, device, report, timeoutMs);
}

}  // namespace zelkar::tool
