// The platform of the Windows library: HID through SetupAPI and the HID class
// driver, kernel mutexes, and the IDE's real windows. The Windows headers stay
// in the .cpp so that nothing including this header sees them.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/common/hid_backend.h"
#include "platform/platform.h"
#include "platform/win32/win32_dialogs.h"

namespace zelkar {

class Win32Platform final : public Platform {
public:
    Win32Platform() = default;
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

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

    // Test builds put a simulated probe in place of SetupAPI and the HID
    // class driver; null returns to them. Taken up when discovery starts.
    // The shipped library never calls this.
    void UseHidBackend(HidBackend* backend) { replacement_ = backend; }

private:
    Win32Dialogs dialogs_;
    std::atomic<HidBackend*> replacement_{nullptr};
    // Chosen when discovery starts: the replacement while one is set.
    HidBackend* backend_ = nullptr;

    // The open interface set (an HDEVINFO; -1 while none is open) and the
    // HID class it was opened for. One discovery runs at a time.
    std::intptr_t interfaceSet_ = -1;
    unsigned char hidClass_[16] = {};
};

}  // namespace zelkar
