// The native library linked into the tool, with the simulated probe built in.
#include <zelkar/zelkar_native.h>

#include "hosttool/probe/driver_host.h"
#include "hosttool/probe/probe_access_check.h"
#include "hosttool/probe/simulated_probe_attachment.h"
#include "ideside/library_calls.h"

namespace zelkar::tool {
namespace {

class LibraryDriverHost final : public DriverHost {
public:
    ide::DriverCalls& Calls() override { return calls_; }
    WindowHookInstaller HookInstaller() override { return zelkar_set_window_hooks; }
    std::uintptr_t HostWindow() const override { return ide::HostCells{}.window; }

    bool AttachSimulatedProbe(const SimulatedChip& chip, std::string* error) override {
        static_cast<void>(error);
        sim_.reset();  // one attachment at a time: the port is the library's
        sim_ = std::make_unique<SimulatedProbeAttachment>(chip);
        return true;
    }
    void DetachSimulatedProbe() override { sim_.reset(); }
    std::optional<SerialLink> SimulatedSerial() override {
        if (!sim_) return std::nullopt;
        return SerialLink{[this] { return sim_->TakeSerialOutput(); },
                          [this](std::string_view bytes) { sim_->FeedSerialInput(bytes); }};
    }

    std::string WhyNoProbe() override { return ExplainMissingProbe(); }

private:
    ide::LibraryCalls calls_;
    std::unique_ptr<SimulatedProbeAttachment> sim_;
};

}  // namespace

std::unique_ptr<DriverHost> OpenDriverHost(const std::string& driverPath, std::string* error) {
    static_cast<void>(driverPath);
    static_cast<void>(error);
    return std::make_unique<LibraryDriverHost>();
}

// The native library is linked in: there is nothing to choose.
const char* DriverOptionHelp() { return nullptr; }

}  // namespace zelkar::tool
