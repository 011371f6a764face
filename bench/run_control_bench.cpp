// Steps through the driver (AG_GoStep code 2) against the simulated probe
// with its 8051 core and no link latency. The probe's own share is measured
// by replaying the same reports straight into the bus.
#include <benchmark/benchmark.h>

#include "driver/host/driver.h"
#include "platform/fake/fake_platform.h"
#include "simprobe/core8051_target.h"
#include "simprobe/simulated_hid_bus.h"

namespace {

using namespace zelkar;

struct Session {
    Session() : driver(platform) {
        probe = bus.AddProbe({}, std::make_unique<sim::Core8051Target>());
        auto code = probe->GetTarget().Code();
        code[0] = 0x80;  // SJMP $-0: a step lands where it started
        code[1] = 0xFE;
        port = bus.Port();
        platform.SetHidPort(&port);
        driver.AG_Init(0x030A, reinterpret_cast<void*>(1));
        driver.AG_Init(0x0100, nullptr);
    }
    ~Session() { platform.SetHidPort(nullptr); }
    FakePlatform platform;
    Driver driver;
    sim::SimulatedHidBus bus;
    std::shared_ptr<sim::SimulatedProbe> probe;
    ZelkarHidPort port{};
};

void DriverStep(benchmark::State& state) {
    Session session;
    std::size_t reports = 0;
    for (auto _ : state) {
        session.driver.AG_GoStep(2, 1, nullptr);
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
    session.driver.AG_GoStep(2, 1, nullptr);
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
