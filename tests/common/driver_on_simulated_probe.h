// A driver on the simulated probe, session started: the one set-up tests,
// benchmarks and fuzzers share. The driver runs on the fake platform (or a
// platform of the caller's over it), whose HID devices are a simulated bus
// with one probe on it; the IDE (the recorder over the IDE's side) has its
// window hooks installed, its cells and options handed over, and the session
// started. Each step can be left out or changed through the setup.
//
// The driver is built last and goes first: closing a dialog it left open
// still writes to the IDE's cells.
#pragma once

#include <zelkar/zelkar_native.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "driver/host/driver.h"
#include "platform/fake/fake_platform.h"
#include "simprobe/simulated_hid_bus.h"
#include "tests/common/fake_host.h"
#include "tests/common/instance_calls.h"

namespace zelkar::testing {

struct SimulatedProbeSetup {
    // The probe put on the bus, unless addProbe is false.
    bool addProbe = true;
    sim::ProbeSettings probe{};
    // What runs behind the probe; null: plain memory.
    std::function<std::unique_ptr<sim::Target>()> target;
    // A platform of the caller's over the fixture's fake one (one that
    // watches the lock waits or injects faults); the driver runs on it.
    // Null: the fake platform itself.
    std::function<std::unique_ptr<Platform>(FakePlatform& fake)> platform;
    // What stands between the bus and the driver: given the bus's port, the
    // port the driver uses (a line with a clock of its own, failing writes,
    // or a probe of the caller's). Null: the bus's port.
    std::function<ZelkarHidPort(const ZelkarHidPort& bus)> line;
    bool handOverCells = true;
    // The option string handed over after the cells; none: no options block.
    std::optional<std::string> options = "-S1 -B115200 -O1792";
    bool start = true;
};

class DriverOnSimulatedProbe {
public:
    explicit DriverOnSimulatedProbe(SimulatedProbeSetup setup = {});
    DriverOnSimulatedProbe(const DriverOnSimulatedProbe&) = delete;
    DriverOnSimulatedProbe& operator=(const DriverOnSimulatedProbe&) = delete;

    // The platform the setup put over the fake one, as its own type.
    template <typename P>
    P& Over() {
        return static_cast<P&>(*over_);
    }

    FakePlatform fake;

private:
    std::unique_ptr<Platform> over_;

public:
    sim::SimulatedHidBus bus;
    std::shared_ptr<sim::SimulatedProbe> probe;  // null without one
    ZelkarHidPort port{};                        // what the driver's HID devices are
    host::InstanceCalls calls{driver};           // bound now, called once the driver is built
    host::FakeHost host{calls};

private:
    // Takes the hooks and the port back once the driver is gone.
    struct Detach {
        FakePlatform& fake;
        ~Detach() {
            fake.windows().SetHooks(nullptr);
            fake.SetHidPort(nullptr);
        }
    } detach_{fake};

public:
    Driver driver;
    // The session start's answer (kDone: connected), when the setup started it.
    std::uint32_t startResult = kRefused;
};

}  // namespace zelkar::testing
