#include "hosttool/dap_command.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include <zelkar/zelkar_native.h>

#include "dap/server.h"
#include "hosttool/probe/poll_interval.h"
#include "hosttool/probe/probe_access_check.h"
#include "hosttool/probe/simulated_probe_attachment.h"
#include "ideside/library_calls.h"

namespace zelkar::tool {

namespace {

class SimulatedConnection final : public dap::ProbeConnection {
public:
    explicit SimulatedConnection(const SimulatedChip& chip) : attachment_(chip) {}
    std::string TakeSerialOutput() override { return attachment_.TakeSerialOutput(); }
    unsigned PollIntervalMs() const override { return kSimulatedProbePollMs; }
    std::string WhyNotConnected() const override { return "the simulated probe did not connect"; }

private:
    SimulatedProbeAttachment attachment_;
};

// The operating system's HID devices: the driver finds the probe itself.
class UsbConnection final : public dap::ProbeConnection {
public:
    unsigned PollIntervalMs() const override { return kUsbProbePollMs; }
    std::string WhyNotConnected() const override { return ExplainMissingProbe(); }
};

}  // namespace

int RunDebugAdapter(unsigned port) {
    ide::LibraryCalls calls;
    dap::AdapterSetup setup{calls, nullptr, nullptr, zelkar_set_window_hooks};
    setup.connect = [](const dap::LaunchSettings& launch, std::string* error) -> std::unique_ptr<dap::ProbeConnection> {
        static_cast<void>(error);
        if (!launch.simulated) return std::make_unique<UsbConnection>();
        SimulatedChip chip;
        chip.chipId = launch.chipId;
        chip.oscillatorHz = launch.clockHz;
        return std::make_unique<SimulatedConnection>(chip);
    };
    if (port == 0) {
        dap::Serve(STDIN_FILENO, STDOUT_FILENO, std::move(setup));
        return 0;
    }
    std::string error;
    std::fprintf(stderr, "zelkar dap: listening on 127.0.0.1:%u\n", port);
    if (!dap::ServeTcp(port, std::move(setup), &error)) {
        std::fprintf(stderr, "zelkar dap: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace zelkar::tool
