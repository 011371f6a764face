// How close the simulated chip keeps to real time: sdcc-built programs (a
// 100 ms software delay; 100 ms of timer interrupts with serial output) run on a probe paced at the chip's clock,
// while a host thread polls its status as the driver does (every 300 ms) or
// often (every 1 ms). Reported: the chip time the program took (its machine
// cycles at 12 MHz / 12), the wall time until the chip stopped at the end
// (watched every 0.2 ms), and their ratio, the real-time factor (1.0 keeps
// pace; below 1.0 the chip falls behind). Then the same program as fast as
// the host can.
//   build/native/bench/real_time_bench
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "hexfile/intel_hex.h"
#include "simprobe/core8051_target.h"
#include "simprobe/probe_protocol.h"
#include "simprobe/simulated_probe.h"
#include "tests/common/sdcc_map.h"

namespace {

using namespace zelkar::sim;
using WallClock = std::chrono::steady_clock;

struct Outcome {
    double chipMs;
    double wallMs;
};

Report Request(RequestClass requestClass, ProbeCommand command, uint16_t parameter, uint16_t count = 0) {
    return EncodeRequest(requestClass, command, parameter, count);
}

uint8_t Poll(SimulatedProbe& probe) {
    const Report query = Request(RequestClass::Query, ProbeCommand::Run, kRunGo, kQueryAnswerLength);
    probe.Write(query.data());
    Report answer{};
    probe.Read(answer.data());
    return answer[1];
}

Outcome RunToFinished(Pace pace, std::chrono::milliseconds pollEvery, const std::string& hexPath, uint16_t finished) {
    auto target = std::make_unique<Core8051Target>();
    const auto hex = zelkar::hexfile::ReadIntelHexFile(hexPath);
    for (const auto& record : hex.image.records) {
        std::copy(record.data.begin(), record.data.end(), target->Code().begin() + record.address);
    }
    ProbeSettings settings;
    settings.pace = pace;
    SimulatedProbe probe(settings, std::move(target));
    const Report breakpoint = Request(RequestClass::Breakpoint, ProbeCommand::SetBreakpoint, finished);
    probe.Write(breakpoint.data());
    const uint64_t cyclesBefore = probe.ChipCycles();
    const Report go = Request(RequestClass::Control, ProbeCommand::Run, kRunGo);
    const WallClock::time_point start = WallClock::now();
    probe.Write(go.data());
    std::thread host([&] {
        while (Poll(probe) != kRunStatusStopped) std::this_thread::sleep_for(pollEvery);
    });
    while (probe.Running()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double wallMs = std::chrono::duration<double, std::milli>(WallClock::now() - start).count();
    host.join();
    const double chipMs = static_cast<double>(probe.ChipCycles() - cyclesBefore) * probe.Clock().MachineCycleNs() / 1e6;
    return {chipMs, wallMs};
}

}  // namespace

int main() {
    const std::string programs = ZELKAR_BENCH_PROGRAMS;
    std::printf("%-52s %10s %10s %8s\n", "run", "chip ms", "wall ms", "factor");
    struct Case {
        const char* name;
        Pace pace;
        int pollMs;
    };
    for (const char* program : {"delay_100ms", "busy_100ms"}) {
        const auto symbols = zelkar::testing::ReadSdccMap(programs + "/" + program + ".map");
        const auto finished = symbols.find("C:_finished");
        if (finished == symbols.end()) {
            std::fprintf(stderr, "%s.map names no _finished\n", program);
            return 1;
        }
        const std::string hex = programs + "/" + program + ".ihx";
        for (const Case c : {Case{"real time, polled every 300 ms", Pace::RealTime, 300},
                             Case{"real time, polled every 1 ms", Pace::RealTime, 1},
                             Case{"as fast as possible, polled every 1 ms", Pace::Fastest, 1}}) {
            const Outcome outcome = RunToFinished(c.pace, std::chrono::milliseconds(c.pollMs), hex,
                                                  static_cast<uint16_t>(finished->second));
            const std::string name = std::string(program) + ", " + c.name;
            std::printf("%-52s %10.1f %10.1f %8.2f\n", name.c_str(), outcome.chipMs, outcome.wallMs,
                        outcome.chipMs / outcome.wallMs);
        }
    }
    return 0;
}
