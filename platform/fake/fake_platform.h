// A platform for tests: time is virtual (sleeps return at once and add up),
// the error log is kept in memory, and the host's windows go to hooks the
// test (or the host stand-in) installs.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/hid_port_backend.h"
#include "platform/common/hooked_windows.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/platform.h"

namespace zelkar {

class FakePlatform final : public Platform {
public:
    bool hidOpenInterfaceSet() override;
    HidPathResult hidInterfacePath(unsigned index, std::string& path) override;
    bool hidQueryAttributes(const std::string& path, HidAttributes& attributes) override;
    void hidCloseInterfaceSet() override;
    DeviceHandle hidOpen(const std::string& path) override;
    void hidClose(DeviceHandle device) override;
    IoStatus hidWrite(DeviceHandle device, const std::uint8_t* report, unsigned timeoutMs) override;
    IoStatus hidRead(DeviceHandle device, std::uint8_t* report, unsigned timeoutMs) override;

    MutexHandle createMutex() override;
    MutexWait waitMutex(MutexHandle mutex, unsigned timeoutMs) override;
    void releaseMutex(MutexHandle mutex) override;
    void closeMutex(MutexHandle mutex) override;
    void sleepMs(unsigned milliseconds) override;
    void appendErrorLog(const std::string& text) override;

    int messageBox(WindowHandle owner, const char* text, const char* caption, unsigned style) override;
    void postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
    std::intptr_t sendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override;
    DialogSystem& dialogs() override { return dialogs_; }

    HookedWindows& windows() { return windows_; }
    FakeDialogs& fakeDialogs() { return dialogs_; }
    // The HID devices the driver finds: those of the port (none without one).
    void SetHidPort(const ZelkarHidPort* port) { hid_.SetPort(port); }

    // Runs on every sleep, on the sleeping thread: lets a test act between
    // two status polls without waiting for real time.
    std::function<void(unsigned milliseconds)> onSleep;

    // The next wait that obtains a mutex finds it abandoned, as after its
    // holder ended holding it (a std mutex cannot be left so).
    void AbandonNextMutexWait() { abandonNextWait_ = true; }

    std::vector<std::string> ErrorLog() const;
    std::uint64_t SleptMs() const { return slept_; }
    int MutexesOpen() const { return mutexesOpen_; }

private:
    HookedWindows windows_;
    FakeDialogs dialogs_;
    HidPortBackend hid_;
    mutable std::mutex logMutex_;
    std::vector<std::string> errorLog_;
    std::atomic<std::uint64_t> slept_{0};
    std::atomic<int> mutexesOpen_{0};
    std::atomic<bool> abandonNextWait_{false};
};

}  // namespace zelkar
