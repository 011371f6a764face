// zelkar dap on the simulated chip with the sample program: the wall time
// of a next over a call (pause(), about 0.5 ms of chip time), of a pause to
// its stopped event, and the adapter's CPU time for the requests an editor
// makes at every stop (stackTrace, scopes, variables). The simulated probe
// answers in-process, so that CPU time includes its share.
#include <benchmark/benchmark.h>
#include <zelkar/zelkar_native.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "dap/adapter.h"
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
        setup.send = [this](const Json& message) {
            std::lock_guard lock(mutex_);
            if (message["type"] == "event" && message["event"] == "stopped") ++stops_;
            if (message["type"] == "response") last_ = message;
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

    Json Request(const std::string& command, Json arguments) {
        adapter_->Handle(
            Json{{"seq", ++seq_}, {"type", "request"}, {"command", command}, {"arguments", arguments}}.dump());
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return last_.value("request_seq", 0) == seq_; });
        return last_;
    }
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
    zelkar::ide::LibraryCalls calls_;
    std::unique_ptr<zelkar::dap::Adapter> adapter_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    Json last_;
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
    for (auto _ : state) {
        benchmark::DoNotOptimize(editor.Request("stackTrace", {{"threadId", 1}}));
        benchmark::DoNotOptimize(editor.Request("scopes", {{"frameId", 1}}));
        benchmark::DoNotOptimize(editor.Request("variables", {{"variablesReference", 1001}}));
        benchmark::DoNotOptimize(editor.Request("variables", {{"variablesReference", 2}}));
    }
    state.counters["requests"] = benchmark::Counter(4.0 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RequestsAtAStop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
