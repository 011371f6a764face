/*
 * Builds the chain from probe to bus to port to fake platform, then connects the IDE's side; the
 * session start comes last because it uses all of it.
 */
#include "tests/common/driver_on_simulated_probe.h"

namespace zelkar::testing {

// A factory that returns null also falls back to the fake platform.
DriverOnSimulatedProbe::DriverOnSimulatedProbe(SimulatedProbeSetup setup)
    : over_(setup.platform ? setup.platform(fake) : nullptr), driver(over_ ? *over_ : static_cast<Platform&>(fake)) {
    if (setup.addProbe) probe = bus.AddProbe(setup.probe, setup.target ? setup.target() : nullptr);
    port = setup.line ? setup.line(bus.Port()) : bus.Port();
    // The platform is given the member's address, not a local's, so the port lasts until detach_
    // takes it back.
    fake.SetHidPort(&port);
    fake.windows().SetHooks(&host.WindowHooks());
    if (setup.handOverCells) host.HandOverCells();
    if (setup.options) host.HandOverOptions(*setup.options);
    if (setup.start) startResult = host.StartSession();
}

}  // namespace zelkar::testing
