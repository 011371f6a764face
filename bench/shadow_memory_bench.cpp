// The attribute map's cost: the invalidation every go and step pays, and the
// heap a default session start takes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "tests/common/driver_on_simulated_probe.h"

namespace {

using namespace zelkar;

// What every go and step invalidates: XDATA 0x0000-0xFFFF and IDATA 0x80-0xFF.
void InvalidateAfterRun(benchmark::State& state) {
    ShadowMemory shadow;
    shadow.MapDefaultMemory();
    for (auto _ : state) {
        shadow.InvalidateShadow(XdataAddress(0), 0x10000);
        shadow.InvalidateShadow(IdataAddress(0x80), 128);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(InvalidateAfterRun);

void MarkWrittenWholeXdata(benchmark::State& state) {
    ShadowMemory shadow;
    shadow.MapDefaultMemory();
    for (auto _ : state) {
        shadow.MarkWritten(XdataAddress(0), 0x10000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MarkWrittenWholeXdata);

// Heap a default session start on a connected probe adds to the driver.
void HeapAfterDefaultSessionStart(benchmark::State& state) {
    testing::SimulatedProbeSetup setup;
    setup.options.reset();
    setup.start = false;
    std::size_t heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* world = new testing::DriverOnSimulatedProbe(setup);
        state.ResumeTiming();
        const std::size_t before = mallinfo2().uordblks;
        world->driver.AG_Init(kInitStartSession, nullptr);
        heap = mallinfo2().uordblks - before;
        state.PauseTiming();
        delete world;
        state.ResumeTiming();
    }
    state.counters["heap_bytes"] = static_cast<double>(heap);
    state.counters["driver_object_bytes"] = static_cast<double>(sizeof(Driver));
}
BENCHMARK(HeapAfterDefaultSessionStart)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
