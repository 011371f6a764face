// The platform of the native Linux library.
#pragma once

#include "platform/common/hid_port_backend.h"
#include "platform/common/hooked_windows.h"
#include "platform/posix/hidapi_backend.h"
#include "platform/dialog.h"
#include "platform/platform.h"

namespace zelkar {

class PosixPlatform final : public Platform {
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
    // No windows here: a dialog cannot be made (end code -1).
    DialogSystem& dialogs() override { return dialogs_; }

    HookedWindows& windows() { return windows_; }
    HidPortBackend& hidPort() { return hidPort_; }

private:
    HookedWindows windows_;
    NoDialogs dialogs_;
    HidPortBackend hidPort_;
    HidapiBackend hidapi_;
    // Chosen when discovery starts: the host's port while one is registered.
    HidBackend* hid_ = &hidapi_;
};

// Where the error log lives on Linux: $XDG_STATE_HOME/zelkar/outError.txt,
// else ~/.local/state/zelkar/outError.txt (the Windows driver writes
// d:\outError.txt). Empty when neither variable is set.
std::string ErrorLogPath();

}  // namespace zelkar
