// Any bytes into zelkar dap's reader and dispatcher: the input is read as
// the adapter's input stream (framing, JSON, any sequence of requests) by a
// session already attached to the simulated probe with the sample program
// in its chip. Launch and attach with a program of the input's choosing are
// refused as a second session, so no input names a file to read.
//
// Checks: the sanitizers; every message the adapter sends is framed and
// serializable; an input always ends with the session over and the target
// stopped.
#include <zelkar/zelkar_native.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dap/adapter.h"
#include "dap/message_reader.h"
#include "dap/message_writer.h"
#include "fuzz/sample_program_session.h"

namespace {

using namespace zelkar;

constexpr std::size_t kMaxMessages = 48;
const std::string kProgram = ZELKAR_FUZZ_SAMPLE_PROGRAM;

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "debug_adapter_fuzzer: %s\n", what);
    std::abort();
}

class FuzzConnection final : public dap::ProbeConnection {
public:
    explicit FuzzConnection(sim::SimulatedProbe& probe) : probe_(probe) {}
    std::string TakeSerialOutput() override { return probe_.TakeSerialOutput(); }
    unsigned PollIntervalMs() const override { return 1; }
    std::string WhyNotConnected() const override { return "the simulated probe did not connect"; }

private:
    sim::SimulatedProbe& probe_;
};

struct AdapterOnSimulatedProbe {
    testing::DriverOnSimulatedProbe driver{fuzzing::ProbeWithCore()};
    bool lastSucceeded = false;
    std::unique_ptr<dap::Adapter> adapter;

    AdapterOnSimulatedProbe() {
        const auto& code = fuzzing::SampleCode(kProgram);
        std::copy(code.begin(), code.end(), driver.probe->GetTarget().Code().begin());
        dap::AdapterSetup setup{driver.calls, nullptr, nullptr, nullptr};
        setup.connect = [this](const dap::LaunchSettings&, std::string*) -> std::unique_ptr<dap::ProbeConnection> {
            return std::make_unique<FuzzConnection>(*driver.probe);
        };
        setup.send = [this](const dap::Json& message) {
            const std::string framed = dap::FrameMessage(message);
            dap::MessageReader reader;
            reader.Feed(framed);
            const auto back = reader.Next();
            Require(back && back->error.empty() && back->body.size() + 4 < framed.size(), "a message framed badly");
            if (message.value("type", "") == "response") lastSucceeded = message.value("success", false);
        };
        setup.installHooks = [this](const ZelkarWindowHooks* hooks) { driver.fake.windows().SetHooks(hooks); };
        adapter = std::make_unique<dap::Adapter>(std::move(setup));
        adapter->Handle(R"({"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"fuzz"}})");
        adapter->Handle(R"({"seq":2,"type":"request","command":"attach","arguments":{"program":")" + kProgram +
                        R"("}})");
        Require(lastSucceeded, "the attach failed");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AdapterOnSimulatedProbe session;
    dap::MessageReader reader;
    // The first byte cuts the rest into chunks, as a pipe may deliver it.
    const std::size_t chunk = size == 0 ? 1 : std::size_t{data[0]} % 64 + 1;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!input.empty()) input.remove_prefix(1);
    std::size_t messages = 0;
    while (!input.empty() && messages < kMaxMessages && !session.adapter->Finished()) {
        reader.Feed(input.substr(0, chunk));
        input.remove_prefix(std::min(chunk, input.size()));
        while (auto message = reader.Next()) {
            if (!message->error.empty()) {
                session.adapter->FramingError(message->error);
            } else {
                session.adapter->Handle(message->body);
            }
            if (++messages == kMaxMessages || session.adapter->Finished()) break;
        }
    }
    session.adapter->ClientGone();
    Require(session.adapter->Finished(), "the session outlived its client");
    return 0;
}
