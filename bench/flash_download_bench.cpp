// A 32 KB image downloaded through the simulated probe: the reports that
// cross the link, the driver's CPU for the whole download, and the time on a
// link that moves one report per USB full-speed frame (1 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/common/driver_on_simulated_probe.h"

namespace {

using namespace zelkar;

void Download32K(benchmark::State& state) {
    testing::SimulatedProbeSetup setup;
    setup.options = "-O1792";
    testing::DriverOnSimulatedProbe world(setup);
    Driver& driver = world.driver;
    host::FakeHost& host = world.host;
    auto& probe = world.probe;

    std::vector<std::uint8_t> image(32768);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::vector<ImageRecord> records;
    for (std::uint32_t offset = 0; offset < image.size(); offset += 1024) {
        records.push_back({SpaceAddress(kSpaceCode, offset), 1024, image.data() + offset, 32768});
    }
    host.SetImage(records);

    struct Counts {
        int transferRequests = 0, dataReports = 0, crcQueries = 0, answers = 0, other = 0;
    } counts;
    for (auto _ : state) {
        state.PauseTiming();
        driver.AG_Init(kInitPrepareDownload, nullptr);
        probe->ClearRecord();
        state.ResumeTiming();
        driver.AG_Init(kInitRunDownload, nullptr);
        state.PauseTiming();
        counts = Counts{};
        int dataDue = 0;
        for (const auto& report : probe->Record()) {
            const auto& b = report.bytes;
            if (report.direction == sim::Direction::ProbeToHost) {
                ++counts.answers;
            } else if (dataDue > 0) {
                ++counts.dataReports;
                --dataDue;
            } else if (b[2] == 0x03 && b[3] == 0x04) {
                ++counts.transferRequests;
                dataDue = b[7] | b[8] << 8;
            } else if (b[2] == 0x04 && b[3] == 0x04) {
                ++counts.crcQueries;
            } else {
                ++counts.other;  // leaving debug mode at the end
            }
        }
        host.outputs.clear();
        host.progress.clear();
        state.ResumeTiming();
    }
    const int imageReports = counts.transferRequests + counts.dataReports + counts.crcQueries + counts.answers;
    state.counters["transfer_requests"] = counts.transferRequests;
    state.counters["data_reports"] = counts.dataReports;
    state.counters["crc_queries"] = counts.crcQueries;
    state.counters["answers"] = counts.answers;
    state.counters["other_reports"] = counts.other;
    // One report per 1 ms frame: the image and its check take this long.
    state.counters["link_ms"] = imageReports + counts.other;
}
BENCHMARK(Download32K)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
