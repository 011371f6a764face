// Instructions per second of the 8051 core on a long loop, and of s51
// (sdcc's ucsim) running the same HEX file, in one run; then the same loop
// with the peripherals busy (timers 0, 1 and 2 running, timer 0
// interrupting, the UART idle or sending a byte after each TI), again
// beside s51:
//   build/<dir>/bench/core8051_bench
// s51's figure comes from its own "Host usage" time for one long "step N",
// so its start-up and file loading are not counted; "cpu Minstr/s" divides
// by the CPU time of the s51 processes instead (start-up included), which
// is the fairer figure on a busy machine.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim8051/core8051.h"
#include "sim8051/intel_hex.h"

namespace {

using zelkar::sim8051::Core8051;

// A loop of everyday instructions: register and indirect moves, ADD, XRL,
// RLC, MOVX, INC DPTR, a read-modify-write on a RAM byte, SETB, CJNE, DJNZ.
const std::vector<uint8_t> kLoop = {
    0x90, 0x01, 0x00,  // 0000 MOV DPTR,#0100H
    0x78, 0x30,        // 0003 MOV R0,#30H
    0x7F, 0x00,        // 0005 MOV R7,#00H
    0xEF,              // 0007 MOV A,R7
    0x26,              // 0008 ADD A,@R0
    0xF6,              // 0009 MOV @R0,A
    0xF0,              // 000A MOVX @DPTR,A
    0xA3,              // 000B INC DPTR
    0x64, 0x5A,        // 000C XRL A,#5AH
    0x33,              // 000E RLC A
    0xFE,              // 000F MOV R6,A
    0x53, 0x20, 0x7F,  // 0010 ANL 20H,#7FH
    0xD2, 0x01,        // 0013 SETB 01H
    0xB4, 0x10, 0x00,  // 0015 CJNE A,#10H,0018H
    0xDF, 0xED,        // 0018 DJNZ R7,0007H
    0x80, 0xE9,        // 001A SJMP 0005H
};

std::string ToIntelHex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char line[64];
    for (size_t at = 0; at < bytes.size(); at += 16) {
        const size_t n = std::min<size_t>(16, bytes.size() - at);
        unsigned sum = static_cast<unsigned>(n + (at >> 8) + (at & 0xFF));
        std::snprintf(line, sizeof line, ":%02X%04X00", unsigned(n), unsigned(at));
        out += line;
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, "%02X", bytes[at + i]);
            out += line;
            sum += bytes[at + i];
        }
        std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out += line;
    }
    return out + ":00000001FF\n";
}

// The loop behind a start-up that sets the peripherals running: timer 0
// in mode 1 interrupting (its handler counts), timer 1 in mode 2 as the
// UART's baud-rate generator (TH1=0xFD), timer 2 auto-reloading, the UART
// in mode 1. With `sending`, the serial handler sends a byte after each TI,
// so the UART never rests.
std::vector<uint8_t> PeripheralProgram(bool sending) {
    std::vector<uint8_t> p(0x4E, 0x00);
    auto put = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), p.begin() + at);
    };
    put(0x00, {0x02, 0x00, 0x30});                                 // LJMP 0030H
    put(0x0B, {0x05, 0x31, 0x32});                                 // timer 0: INC 31H ; RETI
    put(0x23, {0xC2, 0x99, 0x75, 0x99, 0x55, 0x05, 0x32, 0x32});   // serial: CLR TI ; MOV SBUF,#55H ; INC 32H ; RETI
    put(0x30, {0x75, 0x89, 0x21,                                   // MOV TMOD,#21H
               0x75, 0x8D, 0xFD,                                   // MOV TH1,#0FDH
               0x75, 0x8B, 0xFD,                                   // MOV TL1,#0FDH
               0x75, 0x98, 0x50,                                   // MOV SCON,#50H
               0x75, 0xCB, 0xFF,                                   // MOV RCAP2H,#0FFH
               0x75, 0xCA, 0x00,                                   // MOV RCAP2L,#00H
               0x75, 0xC8, 0x04,                                   // MOV T2CON,#04H (TR2)
               0x75, 0xA8, uint8_t(sending ? 0x92 : 0x82),         // MOV IE,#: EA, ET0 (, ES)
               0x75, 0x88, 0x50});                                 // MOV TCON,#50H (TR0, TR1)
    if (sending) put(0x4B, {0x75, 0x99, 0x55});                    // MOV SBUF,#55H
    std::copy(kLoop.begin(), kLoop.end(), std::back_inserter(p));  // relative jumps only past its start
    return p;
}

// A program as a HEX file both simulators load, removed at exit.
std::vector<std::string> hexFiles;

std::string WriteHex(const std::vector<uint8_t>& program, const char* tag) {
    const std::string p = "/tmp/zelkar_core8051_bench_" + std::to_string(getpid()) + "_" + tag + ".ihx";
    std::ofstream(p) << ToIntelHex(program);
    hexFiles.push_back(p);
    return p;
}

const std::string& HexPath() {
    static const std::string path = WriteHex(kLoop, "loop");
    return path;
}

const std::string& PeripheralHexPath(bool sending) {
    static const std::string idle = WriteHex(PeripheralProgram(false), "uart_idle");
    static const std::string busy = WriteHex(PeripheralProgram(true), "uart_busy");
    return sending ? busy : idle;
}

void BM_Core8051(benchmark::State& state) {
    auto core = std::make_unique<Core8051>();
    const auto loaded = zelkar::sim8051::LoadIntelHexFile(HexPath(), core->Code());
    if (!loaded.ok) {
        state.SkipWithError(loaded.error.c_str());
        return;
    }
    const uint64_t chunk = uint64_t(state.range(0));
    uint64_t executed = 0;
    for (auto _ : state) {
        executed += core->Run(chunk).instructions;
    }
    benchmark::DoNotOptimize(core->Acc());
    state.SetItemsProcessed(int64_t(executed));
    state.counters["Minstr/s"] = benchmark::Counter(double(executed) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Core8051)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The same, stopping on a breakpoint set where the loop never goes: the
// cost of checking breakpoints on every instruction.
void BM_Core8051WithBreakpoints(benchmark::State& state) {
    auto core = std::make_unique<Core8051>();
    zelkar::sim8051::LoadIntelHexFile(HexPath(), core->Code());
    zelkar::sim8051::BreakpointSet breaks;
    breaks.Add(0x4000);
    uint64_t executed = 0;
    for (auto _ : state) {
        executed += core->Run(1'000'000, &breaks).instructions;
    }
    state.SetItemsProcessed(int64_t(executed));
    state.counters["Minstr/s"] = benchmark::Counter(double(executed) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Core8051WithBreakpoints)->Unit(benchmark::kMillisecond);

// The loop with the peripherals running; arg 1: the UART sends all along.
// The interrupts and bytes counted show the peripherals did run.
void BM_Core8051Peripherals(benchmark::State& state) {
    auto core = std::make_unique<Core8051>();
    const bool sending = state.range(0) != 0;
    const auto loaded = zelkar::sim8051::LoadIntelHexFile(PeripheralHexPath(sending), core->Code());
    if (!loaded.ok) {
        state.SkipWithError(loaded.error.c_str());
        return;
    }
    uint64_t executed = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        executed += core->Run(1'000'000).instructions;
        bytes += core->TakeSerialOutput().size();
    }
    state.SetItemsProcessed(int64_t(executed));
    state.counters["Minstr/s"] = benchmark::Counter(double(executed) / 1e6, benchmark::Counter::kIsRate);
    state.counters["interrupts"] = double(core->InterruptCount());
    state.counters["bytes sent"] = double(bytes);
}
BENCHMARK(BM_Core8051Peripherals)->ArgName("sending")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef ZELKAR_S51
double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One s51 process per iteration executing `steps` instructions of `hex`;
// the time reported is s51's own host time for the simulation. Serial
// output goes to /dev/null.
void S51On(benchmark::State& state, const std::string& hex) {
    const uint64_t steps = uint64_t(state.range(0));
    const std::string cmds = "/tmp/zelkar_core8051_bench_" + std::to_string(getpid()) + ".cmd";
    std::ofstream(cmds) << "load \"" << hex << "\"\nstep " << steps << "\nkill\n";
    const std::string command =
        std::string("'") + ZELKAR_S51 + "' -b -t 8052 -Sout=/dev/null -C '" + cmds + "' </dev/null 2>&1";
    static const std::regex kHostUsage(R"(Host usage: ([0-9.eE+-]+) sec)");
    uint64_t executed = 0;
    double hostSeconds = 0;
    const double cpuBefore = ChildCpuSeconds();
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("cannot start s51");
            break;
        }
        std::string output;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
        pclose(pipe);
        std::smatch m;
        if (!std::regex_search(output, m, kHostUsage)) {
            state.SkipWithError("no \"Host usage\" line in s51's output");
            break;
        }
        const double seconds = std::stod(m[1].str());
        state.SetIterationTime(seconds);
        hostSeconds += seconds;
        executed += steps;
    }
    const double cpuSeconds = ChildCpuSeconds() - cpuBefore;
    std::remove(cmds.c_str());
    state.SetItemsProcessed(int64_t(executed));
    // Not a rate counter: those divide by this process's CPU time, and the
    // work happens in the child.
    if (hostSeconds > 0) state.counters["Minstr/s"] = double(executed) / 1e6 / hostSeconds;
    if (cpuSeconds > 0) state.counters["cpu Minstr/s"] = double(executed) / 1e6 / cpuSeconds;
}

void BM_S51(benchmark::State& state) { S51On(state, HexPath()); }
BENCHMARK(BM_S51)->Arg(10'000'000)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_S51Peripherals(benchmark::State& state) { S51On(state, PeripheralHexPath(state.range(1) != 0)); }
BENCHMARK(BM_S51Peripherals)
    ->ArgNames({"steps", "sending"})
    ->Args({10'000'000, 0})
    ->Args({10'000'000, 1})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& hex : hexFiles) std::remove(hex.c_str());
    return 0;
}
