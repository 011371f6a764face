// A platform that hands every call to another one: the base of the test and
// fuzzing platforms that watch or change a few calls (the lock waits) and
// leave the rest to the fake platform.
#pragma once

#include "platform/platform.h"

namespace zelkar {

// Each override passes its arguments to inner_ and hands back the answer unchanged, so a handle
// obtained here is the inner platform's own. inner_ is private: a subclass that overrides a call
// reaches the inner platform through the base version, such as ForwardingPlatform::waitMutex(). A
// new pure virtual method in Platform needs an override here as well, or this class becomes
// abstract.
class ForwardingPlatform : public Platform {
public:
    // Only a reference is kept, so the inner platform must outlive this object.
    explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

    bool hidOpenInterfaceSet() override { return inner_.hidOpenInterfaceSet(); }
    HidPathResult hidInterfacePath(unsigned index, std::string& path) override {
        return inner_.hidInterfacePath(index, path);
    }
    bool hidQueryAttributes(const std::string& path, HidAttributes& attributes) override {
        return inner_.hidQueryAttributes(path, attributes);
    }
    void hidCloseInterfaceSet() override { inner_.hidCloseInterfaceSet(); }
    DeviceHandle hidOpen(const std::string& path) override { return inner_.hidOpen(path); }
    void hidClose(DeviceHandle device) override { inner_.hidClose(device); }
    IoStatus hidWrite(DeviceHandle device, const std::uint8_t* report, unsigned timeoutMs) override {
        return inner_.hidWrite(device, report, timeoutMs);
    }
    IoStatus hidRead(DeviceHandle device, std::uint8_t* report, unsigned timeoutMs) override {
        return inner_.hidRead(device, report, timeoutMs);
    }
    MutexHandle createMutex() override { return inner_.createMutex(); }
    // ObtainedAbandoned passes through as it is. A subclass that reports NotObtained although the
    // inner wait succeeded must release the mutex first, since its caller has no reason to.
    MutexWait waitMutex(MutexHandle mutex, unsigned timeoutMs) override { return inner_.waitMutex(mutex, timeoutMs); }
    void releaseMutex(MutexHandle mutex) override { inner_.releaseMutex(mutex); }
    void closeMutex(MutexHandle mutex) override { inner_.closeMutex(mutex); }
    void sleepMs(unsigned milliseconds) override { inner_.sleepMs(milliseconds); }
    void appendErrorLog(const std::string& text) override { inner_.appendErrorLog(text); }
    int messageBox(WindowHandle owner, const char* text, const char* caption, unsigned style) override {
        return inner_.messageBox(owner, text, caption, style);
    }
    void postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
        inner_.postMessage(window, message, wParam, lParam);
    }
    std::intptr_t sendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override {
        return inner_.sendMessage(window, message, wParam, lParam);
    }
    // Callers get the inner platform's dialog system itself, so what they do with it no longer
    // passes through this class.
    DialogSystem& dialogs() override { return inner_.dialogs(); }

private:
    Platform& inner_;
};

}  // namespace zelkar
