// The link lock, a kernel mutex, after a thread ended holding it: the next
// wait gets WAIT_ABANDONED and owns the mutex. The driver on the Win32
// platform, with the simulated probe behind its HID seam, must take the
// lock, note it in the error log and throw away the answer the dead thread
// asked for; before, every later exchange timed out on the lock.
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/host/driver.h"
#include "driver/link/wire_protocol.h"
#include "platform/common/hid_port_backend.h"
#include "platform/fake/forwarding_platform.h"
#include "platform/win32/win32_platform.h"
#include "simprobe/simulated_hid_bus.h"
#include "tests/win32/support/check.h"

using namespace zelkar;

namespace {

using wintest::Check;
using wintest::CheckEqual;

// The Win32 platform with the error log kept in memory (the real one is a
// file other tests of the prefix write too).
class LoggedPlatform final : public ForwardingPlatform {
public:
    explicit LoggedPlatform(Platform& inner) : ForwardingPlatform(inner) {}
    void appendErrorLog(const std::string& text) override {
        std::lock_guard lock(mutex_);
        log_.push_back(text);
    }
    std::vector<std::string> Log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
};

void DriverAfterADeadHolder(Win32Platform& windows) {
    sim::SimulatedHidBus bus;
    const std::shared_ptr<sim::SimulatedProbe> probe = bus.AddProbe();
    const ZelkarHidPort port = bus.Port();
    HidPortBackend backend;
    backend.SetPort(&port);
    windows.UseHidBackend(&backend);
    LoggedPlatform platform(windows);
    {
        Driver driver(platform);
        if (!Check(driver.probe.InitTarget() == ProbeResult::Done, "the simulated probe is connected")) return;

        // A thread asks for the PC and ends before the answer, holding the lock.
        probe->GetTarget().SetPc(0x1111);
        std::thread([&] {
            if (driver.link.acquireLink()) {
                driver.link.sendRequest(RequestClass::Query, ProbeCommand::ProgramCounter, 0, kQueryAnswerLength);
            }
        }).join();

        probe->GetTarget().SetPc(0x2222);
        const auto start = std::chrono::steady_clock::now();
        TargetAddress read = 0;
        Check(driver.probe.ReadPC(read) == ProbeResult::Done, "the next read takes the lock");
        CheckEqual(read, CodeAddress(0x2222), "the next read gets its own answer");
        const auto took = std::chrono::steady_clock::now() - start;
        std::printf("  read after the dead holder: %lld ms\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        const std::vector<std::string> log = platform.Log();
        Check(log == std::vector<std::string>{"Link lock abandoned\r\n"}, "the error log notes the abandoned lock");
        CheckEqual(static_cast<std::uint32_t>(probe->QueuedAnswers()), 0, "no answer is left queued");

        bool otherGot = false;
        std::thread([&] {
            otherGot = driver.link.acquireLink();
            if (otherGot) driver.link.releaseLink();
        }).join();
        Check(otherGot, "the read released the lock: another thread takes it");
        read = 0;
        Check(driver.probe.ReadPC(read) == ProbeResult::Done, "later reads go on as usual");
        CheckEqual(read, CodeAddress(0x2222), "later reads get their own answers");
        Check(platform.Log().size() == 1, "nothing more is logged");
    }
    windows.UseHidBackend(nullptr);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Win32Platform platform;
    DriverAfterADeadHolder(platform);
    return wintest::Summary();
}
