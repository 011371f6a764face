#include "platform/fake/fake_platform.h"

#include <cerrno>

#include "platform/common/std_mutexes.h"

namespace zelkar {

bool FakePlatform::hidOpenInterfaceSet() { return false; }
HidPathResult FakePlatform::hidInterfacePath(unsigned, std::string&) { return HidPathResult::NoMore; }
bool FakePlatform::hidQueryAttributes(const std::string&, HidAttributes&) { return false; }
void FakePlatform::hidCloseInterfaceSet() {}
DeviceHandle FakePlatform::hidOpen(const std::string&) { return kClosedDevice; }
void FakePlatform::hidClose(DeviceHandle) {}
IoStatus FakePlatform::hidWrite(DeviceHandle, const std::uint8_t*, unsigned) { return IoStatus{EBADF, false}; }
IoStatus FakePlatform::hidRead(DeviceHandle, std::uint8_t*, unsigned) { return IoStatus{EBADF, false}; }

MutexHandle FakePlatform::createMutex() {
    const MutexHandle mutex = std_mutexes::Create();
    if (mutex != kNoMutex) ++mutexesOpen_;
    return mutex;
}
bool FakePlatform::waitMutex(MutexHandle mutex, unsigned timeoutMs) { return std_mutexes::Wait(mutex, timeoutMs); }
void FakePlatform::releaseMutex(MutexHandle mutex) { std_mutexes::Release(mutex); }
void FakePlatform::closeMutex(MutexHandle mutex) {
    if (mutex != kNoMutex) --mutexesOpen_;
    std_mutexes::Close(mutex);
}

void FakePlatform::sleepMs(unsigned milliseconds) { slept_ += milliseconds; }

void FakePlatform::appendErrorLog(const std::string& text) {
    std::lock_guard lock(logMutex_);
    errorLog_.push_back(text);
}

std::vector<std::string> FakePlatform::ErrorLog() const {
    std::lock_guard lock(logMutex_);
    return errorLog_;
}

int FakePlatform::messageBox(WindowHandle owner, const char* text, const char* caption, unsigned style) {
    return windows_.MessageBox(owner, text, caption, style);
}
void FakePlatform::postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) {
    windows_.PostMessage(window, message, wParam, lParam);
}
std::intptr_t FakePlatform::sendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                        std::intptr_t lParam) {
    return windows_.SendMessage(window, message, wParam, lParam);
}

}  // namespace zelkar
