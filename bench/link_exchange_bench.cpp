// The driver's own CPU per report exchange, against the simulated probe with
// no link latency. The simulated probe's share is measured alone and shown
// beside it, so the driver's part is the difference.
#include <benchmark/benchmark.h>

#include "tests/common/driver_on_simulated_probe.h"

namespace {

using namespace zelkar;

// Connected the way a session start connects, and no more.
struct Connected {
    Connected() : world(Setup()) { driver.probe.InitTarget(); }
    static testing::SimulatedProbeSetup Setup() {
        testing::SimulatedProbeSetup setup;
        setup.options.reset();
        setup.start = false;
        return setup;
    }
    testing::DriverOnSimulatedProbe world;
    Driver& driver = world.driver;
    sim::SimulatedHidBus& bus = world.bus;
    std::shared_ptr<sim::SimulatedProbe>& probe = world.probe;
};

// ReadPC: one request, one answer.
void DriverReadPc(benchmark::State& state) {
    Connected link;
    for (auto _ : state) {
        TargetAddress pc = 0;
        benchmark::DoNotOptimize(link.driver.probe.ReadPC(pc));
        link.probe->ClearRecord();
    }
    state.counters["reports"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(DriverReadPc);

// ReadCode of 256 bytes: one request, four answers.
void DriverReadCode256(benchmark::State& state) {
    Connected link;
    std::uint8_t buffer[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(link.driver.probe.ReadCode(buffer, SpaceAddress(kSpaceCode, 0), 256));
        link.probe->ClearRecord();
    }
    state.counters["reports"] = benchmark::Counter(5.0 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(DriverReadCode256);

// The same ReadPC reports straight into the simulated bus: the probe's share.
void SimulatedProbeAloneReadPc(benchmark::State& state) {
    Connected link;
    const intptr_t id = link.driver.link.deviceHandle;
    std::uint8_t request[65] = {0, 0, 0x04, 0x05, 0, 0, 0, 0x40, 0};
    std::uint8_t answer[65];
    for (auto _ : state) {
        link.bus.Write(id, request, 0);
        benchmark::DoNotOptimize(link.bus.Read(id, answer, 0));
        link.probe->ClearRecord();
    }
    state.counters["reports"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SimulatedProbeAloneReadPc);

}  // namespace

BENCHMARK_MAIN();
