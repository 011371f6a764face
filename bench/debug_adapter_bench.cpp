// zelkar dap on the simulated chip with the sample program: the wall time
// of a next over a call (pause(), about 0.5 ms of chip time), of a pause to
// its stopped event, and the adapter's CPU time for the requests an editor
// makes at every stop (stackTrace, scopes, variables). The simulated probe
// answers in-process, so that CPU time includes its share.
#include <benchmark/benchmark.h>
#include <zelkar/zelkar_native.h>

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "dap/adapter.h"
#include "dap/message_writer.h"
#include "ideside/library_calls.h"
#include "simprobe/core8051_target.h"
#include "simprobe/simulated_hid_bus.h"

namespace {

using zelkar::dap::Json;

const std::string kSample = std::string(ZELKAR_SAMPLE_DIR) + "/blinky.ihx";

class Connection final : public zelkar::dap::ProbeConnection {
public:
    explicit Connection(std::shared_ptr<zelkar::sim::SimulatedProbe> probe) : probe_(std::move(probe)) {}
    std::string TakeSerialOutput() override { return probe_->TakeSerialOutput(); }
    unsigned PollIntervalMs() const override { return 10; }
    std::string WhyNotConnected() const override { return "no simulated probe"; }

private:
    std::shared_ptr<zelkar::sim::SimulatedProbe> probe_;
};

double ThreadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The native library's exports, with the CPU time this thread spends inside
// the driver and the in-process probe behind it counted apart: what is left
// of a request's time is the adapter's own.
class TimedCalls final : public zelkar::ide::DriverCalls {
public:
    double driverMicroseconds = 0;

    std::uint32_t AG_Init(std::uint32_t code, void* argument) override { return calls_.AG_Init(code, argument); }
    std::uint32_t AG_MemAtt(std::uint32_t code, std::uint32_t attribute, void* request) override {
        return calls_.AG_MemAtt(code, attribute, request);
    }
    std::uint32_t AG_MemAcc(std::uint32_t code, std::uint8_t* buffer, void* request, std::uint32_t count) override {
        return Timed([&] { return calls_.AG_MemAcc(code, buffer, request, count); });
    }
    std::uint32_t AG_RegAcc(std::uint32_t code, std::uint32_t item, void* value) override {
        return Timed([&] { return calls_.AG_RegAcc(code, item, value); });
    }
    std::uint32_t AG_AllReg(std::uint32_t code, void* record) override {
        return Timed([&] { return calls_.AG_AllReg(code, record); });
    }
    std::uint32_t AG_BpInfo(std::uint32_t code, void* request) override { return calls_.AG_BpInfo(code, request); }
    void* AG_BreakFunc(std::uint32_t code, std::uint32_t unused, void* request, void* record) override {
        return calls_.AG_BreakFunc(code, unused, request, record);
    }
    std::uint32_t AG_GoStep(std::uint32_t code, std::uint32_t count, void* request) override {
        return calls_.AG_GoStep(code, count, request);
    }
    std::uint32_t AG_HistFunc(std::uint32_t type, std::int32_t index, std::int32_t direction) override {
        return calls_.AG_HistFunc(type, index, direction);
    }
    std::uint32_t AG_Serial(std::uint32_t code, std::uint32_t first, std::uint32_t second,
                            std::uint32_t data) override {
        return calls_.AG_Serial(code, first, second, data);
    }
    std::uint32_t DllUv3Cap(std::uint32_t code, void* record) override { return calls_.DllUv3Cap(code, record); }
    std::uint32_t EnumUv351(void* block, std::uint32_t code) override { return calls_.EnumUv351(block, code); }
    void SetPollInterval(unsigned milliseconds) override { calls_.SetPollInterval(milliseconds); }

private:
    template <typename Call>
    std::uint32_t Timed(Call call) {
        const double start = ThreadCpuMicroseconds();
        const std::uint32_t result = call();
        driverMicroseconds += ThreadCpuMicroseconds() - start;
        return result;
    }

    zelkar::ide::LibraryCalls calls_;
};

// An editor's side of a session, stopped at the start of main.
class Editor {
public:
    Editor() {
        zelkar::sim::ProbeSettings settings;
        settings.pace = zelkar::sim::Pace::RealTime;
        probe_ = bus_.AddProbe(settings, std::make_unique<zelkar::sim::Core8051Target>());
        port_ = bus_.Port();
        zelkar_set_hid_port(&port_);
        zelkar::dap::AdapterSetup setup{calls_, nullptr, nullptr, zelkar_set_window_hooks};
        setup.connect = [this](const zelkar::dap::LaunchSettings&, std::string*) {
            return std::unique_ptr<zelkar::dap::ProbeConnection>(std::make_unique<Connection>(probe_));
        };
        // As the server does: every message framed for the wire.
        setup.send = [this](const Json& message) {
            std::string framed = zelkar::dap::FrameMessage(message);
            std::lock_guard lock(mutex_);
            const std::string& type = message.at("type").get_ref<const std::string&>();
            if (type == "event" && message.at("event") == "stopped") ++stops_;
            if (type == "response") {
                answered_ = message.value("request_seq", 0);
                last_ = std::move(framed);
            }
            arrived_.notify_all();
        };
        adapter_ = std::make_unique<zelkar::dap::Adapter>(std::move(setup));
        Request("initialize", {{"adapterID", "bench"}});
        Request("launch", {{"program", kSample}});
        StopAfter("configurationDone", Json::object());
    }
    ~Editor() {
        adapter_.reset();
        zelkar_set_hid_port(nullptr);
    }

    // The framed response.
    std::string Request(const std::string& command, Json arguments) {
        adapter_->Handle(
            Json{{"seq", ++seq_}, {"type", "request"}, {"command", command}, {"arguments", arguments}}.dump());
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return answered_ == seq_; });
        return last_;
    }
    TimedCalls& Calls() { return calls_; }

    // Sends the request and waits for the stopped event after it.
    void StopAfter(const std::string& command, Json arguments) {
        int before;
        {
            std::lock_guard lock(mutex_);
            before = stops_;
        }
        Request(command, std::move(arguments));
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return stops_ > before; });
    }

private:
    zelkar::sim::SimulatedHidBus bus_;
    std::shared_ptr<zelkar::sim::SimulatedProbe> probe_;
    ZelkarHidPort port_{};
    TimedCalls calls_;
    std::unique_ptr<zelkar::dap::Adapter> adapter_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string last_;
    int answered_ = 0;
    int stops_ = 0;
    int seq_ = 0;
};

// From the breakpoint on the line that calls pause(), over it.
void BM_NextOverACall(benchmark::State& state) {
    Editor editor;
    editor.Request("setBreakpoints", {{"source", {{"path", "blinky.c"}}}, {"breakpoints", {{{"line", 55}}}}});
    for (auto _ : state) {
        state.PauseTiming();
        editor.StopAfter("continue", {{"threadId", 1}});
        state.ResumeTiming();
        editor.StopAfter("next", {{"threadId", 1}});
    }
}
BENCHMARK(BM_NextOverACall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_PauseToStopped(benchmark::State& state) {
    Editor editor;
    for (auto _ : state) {
        state.PauseTiming();
        editor.Request("continue", {{"threadId", 1}});
        state.ResumeTiming();
        editor.StopAfter("pause", {{"threadId", 1}});
    }
}
BENCHMARK(BM_PauseToStopped)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// What an editor asks at every stop, inside add() called from main.
void BM_RequestsAtAStop(benchmark::State& state) {
    Editor editor;
    editor.Request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "add"}}}}});
    editor.StopAfter("continue", {{"threadId", 1}});
    editor.Calls().driverMicroseconds = 0;
    const double start = ThreadCpuMicroseconds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(editor.Request("stackTrace", {{"threadId", 1}}));
        benchmark::DoNotOptimize(editor.Request("scopes", {{"frameId", 1}}));
        benchmark::DoNotOptimize(editor.Request("variables", {{"variablesReference", 1001}}));
        benchmark::DoNotOptimize(editor.Request("variables", {{"variablesReference", 2}}));
    }
    const double requests = 4.0 * static_cast<double>(state.iterations());
    const double all = ThreadCpuMicroseconds() - start;
    state.counters["requests"] =
        benchmark::Counter(requests, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Microseconds of CPU per request: everything, and the adapter's own
    // (without the driver and the probe it calls).
    state.counters["cpu_us"] = all / requests;
    state.counters["adapter_cpu_us"] = (all - editor.Calls().driverMicroseconds) / requests;
}
BENCHMARK(BM_RequestsAtAStop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
