#include "hosttool/dap_command.h"

#include <cstdio>
#include <memory>

#include "dap/server.h"
#include "hosttool/probe/poll_interval.h"

namespace zelkar::tool {

namespace {

// A simulated probe for as long as the launch's session lasts.
class SimulatedConnection final : public dap::ProbeConnection {
public:
    explicit SimulatedConnection(DriverHost& host) : host_(host), serial_(host.SimulatedSerial()) {}
    ~SimulatedConnection() override { host_.DetachSimulatedProbe(); }
    std::string TakeSerialOutput() override { return serial_ ? serial_->take() : std::string(); }
    unsigned PollIntervalMs() const override { return kSimulatedProbePollMs; }
    std::string WhyNotConnected() const override { return "the simulated probe did not connect"; }

private:
    DriverHost& host_;
    std::optional<SerialLink> serial_;
};

// The operating system's HID devices: the driver finds the probe itself.
class UsbConnection final : public dap::ProbeConnection {
public:
    explicit UsbConnection(DriverHost& host) : host_(host) {}
    unsigned PollIntervalMs() const override { return kUsbProbePollMs; }
    std::string WhyNotConnected() const override { return host_.WhyNoProbe(); }

private:
    DriverHost& host_;
};

}  // namespace

int RunDebugAdapter(unsigned port, DriverHost& host) {
    dap::AdapterSetup setup{host.Calls(), nullptr, nullptr, host.HookInstaller()};
    setup.hostWindow = host.HostWindow();
    setup.connect = [&host](const dap::LaunchSettings& launch,
                            std::string* error) -> std::unique_ptr<dap::ProbeConnection> {
        if (!launch.simulated) return std::make_unique<UsbConnection>(host);
        SimulatedChip chip;
        chip.chipId = launch.chipId;
        chip.oscillatorHz = launch.clockHz;
        if (!host.AttachSimulatedProbe(chip, error)) return nullptr;
        return std::make_unique<SimulatedConnection>(host);
    };
    if (port == 0) {
        dap::Serve(0, 1, std::move(setup));  // standard input and output
        return 0;
    }
    std::string error;
    const auto listening = [port] { std::fprintf(stderr, "zelkar dap: listening on 127.0.0.1:%u\n", port); };
    if (!dap::ServeTcp(port, std::move(setup), listening, &error)) {
        std::fprintf(stderr, "zelkar dap: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace zelkar::tool
