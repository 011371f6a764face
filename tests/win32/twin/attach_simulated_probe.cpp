// The test twin of ZELKAR.dll: the same driver and Win32 platform, with the
// simulated probe and its 8051 core in place of SetupAPI and the HID class
// driver. Never shipped. Its one extra export attaches the probe.
#include <zelkar/zelkar.h>

#include <memory>

#include "driver/host/driver.h"
#include "platform/common/hid_port_backend.h"
#include "platform/win32/win32_platform.h"
#include "simprobe/core8051_target.h"
#include "simprobe/simulated_hid_bus.h"

namespace {

struct Attached {
    zelkar::sim::SimulatedHidBus bus;
    zelkar::HidPortBackend backend;
};

// Lives as long as the library: the driver may hold the probe open until
// the process ends.
Attached* attached = nullptr;

std::uint32_t Attach(const zelkar::sim::ProbeSettings& settings) {
    if (attached != nullptr) return 1;
    try {
        auto made = std::make_unique<Attached>();
        made->bus.AddProbe(settings, std::make_unique<zelkar::sim::Core8051Target>());
        const ZelkarHidPort port = made->bus.Port();
        made->backend.SetPort(&port);
        static_cast<zelkar::Win32Platform&>(zelkar::DefaultPlatform()).UseHidBackend(&made->backend);
        attached = made.release();
        return 0;
    } catch (...) {
        return 1;
    }
}

}  // namespace

// Puts a simulated probe with an 8051 core behind the driver's HID seam, as
// the only HID device present. chipId picks the flash geometry (0x4820 32 KB,
// 0x5C13 8 KB). Call it before a session starts; 0 when attached, 1 when a
// probe was attached already. A go runs a slice of instructions per status
// poll: deterministic, for the tests' sessions.
extern "C" ZELKAR_API std::uint32_t ZELKAR_CALL zelkar_twin_attach_probe(std::uint32_t chipId) {
    zelkar::sim::ProbeSettings settings;
    settings.chipId = static_cast<std::uint16_t>(chipId);
    return Attach(settings);
}

// The same probe with its chip running in real time at its clock on the
// probe's own thread, as zelkar --sim runs it on Linux: zelkar.exe's --sim.
// oscillatorHz 0: the chip's usual crystal.
extern "C" ZELKAR_API std::uint32_t ZELKAR_CALL zelkar_twin_attach_real_time_probe(std::uint32_t chipId,
                                                                                   std::uint32_t oscillatorHz) {
    return Attach(zelkar::sim::InteractiveProbeSettings(static_cast<std::uint16_t>(chipId), oscillatorHz));
}
