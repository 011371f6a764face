#include "hosttool/dap_command.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "dap/server.h"
#include "hosttool/probe/poll_interval.h"
#include "hosttool/terminal/stop_key.h"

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
    // In an editor the simulated probe is launch.json's, not the command
    // line's.
    std::string WhyNotConnected() const override {
        std::string why = host_.WhyNoProbe();
        const std::string flag = "--sim uses the simulated probe";
        const std::string setting = "\"probe\": \"sim\" in launch.json uses the simulated probe";
        if (const std::size_t at = why.find(flag); at != std::string::npos) {
            why.replace(at, flag.size(), setting);
        } else {
            why += "; " + setting;
        }
        return why;
    }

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
    // A signal ends the session as a client that went away ends it (nvim-dap
    // closes the adapter's input, then sends SIGINT): a running target is
    // stopped and the options are written back before the tool exits, with
    // 0: for an editor that is the usual end of an adapter. Where the input
    // cannot be ended so, the signals keep their usual effect.
    std::optional<SessionSignals> signals;
    signals.emplace([said = false](int signal) mutable {
        if (!said) std::fprintf(stderr, "zelkar dap: %s: ending the session\n", SessionSignals::Name(signal).c_str());
        said = true;
    });
    if (port == 0) {
        // Standard input and output.
        if (std::optional<dap::ByteStream> stream = signals->AdapterStream(0, 1)) {
            dap::ServeStream(*stream, std::move(setup));
        } else {
            signals.reset();
            dap::Serve(0, 1, std::move(setup));
        }
        return 0;
    }
    if (!signals->EndConnectionsOnPort(port)) signals.reset();
    std::string error;
    const auto listening = [port] { std::fprintf(stderr, "zelkar dap: listening on 127.0.0.1:%u\n", port); };
    if (!dap::ServeTcp(port, std::move(setup), listening, &error)) {
        if (signals && signals->Received() != 0) return 0;  // ended before any client came: nothing to end
        std::fprintf(stderr, "zelkar dap: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace zelkar::tool
