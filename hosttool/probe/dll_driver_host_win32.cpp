// A driver DLL played as the IDE plays it: its twelve exports, a real window
// for its messages, and the USB probe that the DLL finds itself. Only the
// tests' twin of ZELKAR.dll has a simulated probe, behind an extra export.
#include <optional>

#include "hosttool/probe/driver_host.h"
#include "hosttool/probe/driver_location_win32.h"
#include "hosttool/probe/ide_window_win32.h"
#include "ideside/dll_calls.h"
#include "ideside/session.h"
#include "platform/win32/wide_text.h"

namespace zelkar::tool {
namespace {

constexpr char kTwinAttachRealTime[] = "zelkar_twin_attach_real_time_probe";

class DllDriverHost final : public DriverHost {
public:
    explicit DllDriverHost(const std::wstring& path)
        : path_(Utf8FromWide(path)), calls_(path.c_str()), window_(ide::Session::kHostMessage) {}

    bool Loaded(std::string* error) const {
        if (calls_.Loaded() && window_.Handle() != 0) return true;
        *error = path_ + ": " + (calls_.Loaded() ? "the IDE's window cannot be made" : calls_.Problem());
        return false;
    }

    ide::DriverCalls& Calls() override { return calls_; }
    WindowHookInstaller HookInstaller() override {
        return [this](const ZelkarWindowHooks* hooks) { window_.SetHooks(hooks); };
    }
    std::uintptr_t HostWindow() const override { return window_.Handle(); }

    bool AttachSimulatedProbe(const SimulatedChip& chip, std::string* error) override {
        // The twin keeps its probe for the life of the process: a second
        // attach finds it there.
        using AttachRealTime = std::uint32_t(__cdecl*)(std::uint32_t, std::uint32_t);
        if (const auto attach = reinterpret_cast<AttachRealTime>(calls_.Find(kTwinAttachRealTime))) {
            attach(chip.chipId, chip.oscillatorHz);
            return true;
        }
        *error = "this driver (" + path_ +
                 ") has no simulated probe: --sim works only with the tests' twin of the driver, ZELKAR_TWIN.dll";
        return false;
    }
    void DetachSimulatedProbe() override {}
    // The twin's chip's serial port is inside the DLL, out of the tool's reach.
    std::optional<SerialLink> SimulatedSerial() override { return std::nullopt; }

    std::string WhyNoProbe() override {
        return "no probe answered the driver (vendor 0x0F60, product 0x4820): is it plugged in? (" + path_ + ")";
    }

private:
    std::string path_;
    ide::DllCalls calls_;
    IdeWindow window_;
};

}  // namespace

std::unique_ptr<DriverHost> OpenDriverHost(const std::string& driverPath, std::string* error) {
    const std::optional<std::wstring> path = LocateDriverDll(WideFromAnsi(driverPath), error);
    if (!path) return nullptr;
    auto host = std::make_unique<DllDriverHost>(*path);
    if (!host->Loaded(error)) return nullptr;
    return host;
}

const char* DriverOptionHelp() {
    return "the driver DLL to load (default: ZELKAR.dll beside zelkar.exe, else the one installed into Keil)";
}

}  // namespace zelkar::tool
