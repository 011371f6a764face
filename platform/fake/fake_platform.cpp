/*
 * Answers platform calls for tests: HID calls go to the port backend, message boxes and window
 * messages to the hooked windows, while sleeps and log lines are added to in-memory records.
 * Mutexes come from std_mutexes, with a count of the open ones kept here. A test reads the records
 * back through the accessors in the header.
 */
#include "platform/fake/fake_platform.h"

#include "platform/common/std_mutexes.h"

namespace zelkar {

bool FakePlatform::hidOpenInterfaceSet() { return hid_.OpenInterfaceSet(); }
HidPathResult FakePlatform::hidInterfacePath(unsigned index, std::string& path) {
    return hid_.InterfacePath(index, path);
}
bool FakePlatform::hidQueryAttributes(const std::string& path, HidAttributes& attributes) {
    return hid_.QueryAttributes(path, attributes);
}
void FakePlatform::hidCloseInterfaceSet() { hid_.CloseInterfaceSet(); }
DeviceHandle FakePlatform::hidOpen(const std::string& path) { return hid_.Open(path); }
void FakePlatform::hidClose(DeviceHandle device) { hid_.Close(device); }
IoStatus FakePlatform::hidWrite(DeviceHandle device, const std::uint8_t* report, unsigned timeoutMs) {
    return hid_.Write(device, report, timeoutMs);
}
IoStatus FakePlatform::hidRead(DeviceHandle device, std::uint8_t* report, unsigned timeoutMs) {
    return hid_.Read(device, report, timeoutMs);
}

MutexHandle FakePlatform::createMutex() {
    const MutexHandle mutex = std_mutexes::Create();
    // Only a mutex that was really made counts; closeMutex skips kNoMutex likewise, so a failed
    // create followed by a close leaves the count unchanged.
    if (mutex != kNoMutex) ++mutexesOpen_;
    return mutex;
}
MutexWait FakePlatform::waitMutex(MutexHandle mutex, unsigned timeoutMs) {
    if (!std_mutexes::Wait(mutex, timeoutMs)) return MutexWait::NotObtained;
    // exchange reads and clears the flag in one step, so a single wait reports the abandonment
    // even with several threads. A wait that failed has returned above and leaves the flag set.
    return abandonNextWait_.exchange(false) ? MutexWait::ObtainedAbandoned : MutexWait::Obtained;
}
void FakePlatform::releaseMutex(MutexHandle mutex) { std_mutexes::Release(mutex); }
void FakePlatform::closeMutex(MutexHandle mutex) {
    if (mutex != kNoMutex) --mutexesOpen_;
    std_mutexes::Close(mutex);
}

void FakePlatform::sleepMs(unsigned milliseconds) {
    // The total grows before the hook runs, so a hook reading SleptMs() finds this sleep included:
    // 30 in the second of sleeps of 10 and 20.
    slept_ += milliseconds;
    if (onSleep) onSleep(milliseconds);
}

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
