// The attribute map's cost: the invalidation every go and step pays, and the
// heap a default session start takes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "driver/host/driver.h"
#include "platform/fake/fake_platform.h"
#include "simprobe/simulated_hid_bus.h"

namespace {

using namespace zelkar;

// What every go and step invalidates: XDATA 0x0000-0xFFFF and IDATA 0x80-0xFF.
void InvalidateAfterRun(benchmark::State& state) {
    ShadowMemory shadow;
    shadow.MapDefaultMemory();
    for (auto _ : state) {
        shadow.InvalidateShadow(0x01000000, 0x10000);
        shadow.InvalidateShadow(0xF3000080, 128);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(InvalidateAfterRun);

void MarkWrittenWholeXdata(benchmark::State& state) {
    ShadowMemory shadow;
    shadow.MapDefaultMemory();
    for (auto _ : state) {
        shadow.MarkWritten(0x01000000, 0x10000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MarkWrittenWholeXdata);

// Heap held by a driver after a default session start on a connected probe.
void HeapAfterDefaultSessionStart(benchmark::State& state) {
    sim::SimulatedHidBus bus;
    bus.AddProbe();
    const ZelkarHidPort port = bus.Port();
    FakePlatform platform;
    platform.SetHidPort(&port);
    std::size_t heap = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto* driver = new Driver(platform);
        driver->AG_Init(0x0100, nullptr);
        heap = mallinfo2().uordblks - before;
        state.PauseTiming();
        delete driver;
        state.ResumeTiming();
    }
    state.counters["heap_bytes"] = static_cast<double>(heap);
    state.counters["driver_object_bytes"] = static_cast<double>(sizeof(Driver));
}
BENCHMARK(HeapAfterDefaultSessionStart)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
