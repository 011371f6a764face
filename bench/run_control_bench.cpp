// Steps through the driver (AG_GoStep kGoStepStep) against the simulated probe
// with its 8051 core and no link latency. The probe's own share is measured
// by replaying the same reports straight into the bus.
#include <benchmark/benchmark.h>

#include "simprobe/core8051_target.h"
#include "tests/common/driver_on_simulated_probe.h"

namespace {

using namespace zelkar;

// A session started on the 8051 core, whose program is one jump to itself:
// a step lands where it started.
struct Session {
    Session() : world(Setup()) {}
    static testing::SimulatedProbeSetup Setup() {
        testing::SimulatedProbeSetup setup;
        setup.options.reset();  // the driver's defaults
        setup.target = [] {
            auto target = std::make_unique<sim::Core8051Target>();
            target->Code()[0] = 0x80;  // SJMP $-0
            target->Code()[1] = 0xFE;
            return target;
        };
        return setup;
    }
    testing::DriverOnSimulatedProbe world;
    Driver& driver = world.driver;
    sim::SimulatedHidBus& bus = world.bus;
    std::shared_ptr<sim::SimulatedProbe>& probe = world.probe;
};

void DriverStep(benchmark::State& state) {
    Session session;
    std::size_t reports = 0;
    for (auto _ : state) {
        session.driver.AG_GoStep(kGoStepStep, 1, nullptr);
        reports = session.probe->Record().size();
        session.probe->ClearRecord();
    }
    state.counters["reports_per_step"] = static_cast<double>(reports);
    state.counters["steps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DriverStep);

// The same step's reports, written and read straight on the bus.
void SimulatedProbeAloneStep(benchmark::State& state) {
    Session session;
    session.driver.AG_GoStep(kGoStepStep, 1, nullptr);
    const auto record = session.probe->Record();
    session.probe->ClearRecord();
    const intptr_t id = session.driver.link.deviceHandle;
    std::uint8_t answer[65];
    for (auto _ : state) {
        for (const auto& report : record) {
            if (report.direction == sim::Direction::HostToProbe) {
                session.bus.Write(id, report.bytes.data(), 0);
            } else {
                session.bus.Read(id, answer, 0);
            }
        }
        session.probe->ClearRecord();
    }
}
BENCHMARK(SimulatedProbeAloneStep);

}  // namespace

BENCHMARK_MAIN();
