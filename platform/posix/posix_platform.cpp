/*
 * Carries out the driver's platform calls with POSIX and standard library means. HID calls go
 * through one backend pointer, set when discovery opens the interface set, and window calls go to
 * the hooks of the host. One static platform object serves both DefaultPlatform() and the exported
 * C functions, so what the host registers reaches the same object the driver works with.
 */
#include "platform/posix/posix_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/common/std_mutexes.h"

namespace zelkar {

bool PosixPlatform::hidOpenInterfaceSet() {
    // The backend changes nowhere else, so the path, open, read and write calls that follow use
    // the one discovery chose. A device handle has a meaning only to the backend that returned it.
    // The cast gives both branches one type, as the two backends are different classes.
    hid_ = hidPort_.HasPort() ? static_cast<HidBackend*>(&hidPort_) : &hidapi_;
    return hid_->OpenInterfaceSet();
}
HidPathResult PosixPlatform::hidInterfacePath(unsigned index, std::string& path) {
    return hid_->InterfacePath(index, path);
}
bool PosixPlatform::hidQueryAttributes(const std::string& path, HidAttributes& attributes) {
    return hid_->QueryAttributes(path, attributes);
}
void PosixPlatform::hidCloseInterfaceSet() { hid_->CloseInterfaceSet(); }
DeviceHandle PosixPlatform::hidOpen(const std::string& path) { return hid_->Open(path); }
void PosixPlatform::hidClose(DeviceHandle device) { hid_->Close(device); }
IoStatus PosixPlatform::hidWrite(DeviceHandle device, const std::uint8_t* report, unsigned timeoutMs) {
    return hid_->Write(device, report, timeoutMs);
}
IoStatus PosixPlatform::hidRead(DeviceHandle device, std::uint8_t* report, unsigned timeoutMs) {
    return hid_->Read(device, report, timeoutMs);
}

MutexHandle PosixPlatform::createMutex() { return std_mutexes::Create(); }
// A std mutex is never abandoned: a thread cannot end holding one.
MutexWait PosixPlatform::waitMutex(MutexHandle mutex, unsigned timeoutMs) {
    return std_mutexes::Wait(mutex, timeoutMs) ? MutexWait::Obtained : MutexWait::NotObtained;
}
void PosixPlatform::releaseMutex(MutexHandle mutex) { std_mutexes::Release(mutex); }
void PosixPlatform::closeMutex(MutexHandle mutex) { std_mutexes::Close(mutex); }

void PosixPlatform::sleepMs(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string ErrorLogPath() {
    std::string base;
    // Only absolute values count; a relative one is treated as unset. With XDG_STATE_HOME "state"
    // and HOME "/home/u" the result is /home/u/.local/state/zelkar/outError.txt.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        base = std::string(home) + "/.local/state";
    } else {
        return {};
    }
    return base + "/zelkar/outError.txt";
}

namespace {
void MakeParentFolders(const std::string& path) {
    // The search starts at 1 to pass over the root slash, and the part after the last slash is
    // never made: /a/b/f.txt makes /a, then /a/b. Results of mkdir are ignored because an existing
    // folder fails too; a folder that is really missing shows when the file is opened.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
}
}  // namespace

// Opened, appended and closed per line, like the Windows log.
void PosixPlatform::appendErrorLog(const std::string& text) {
    const std::string path = ErrorLogPath();
    if (path.empty()) return;
    MakeParentFolders(path);
    // O_APPEND puts each write at the current end of the file, even if another process has added
    // to it meanwhile. The mode counts only when the file is created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;  // a log that cannot be written is skipped like one that cannot be opened
    ::close(fd);
}

int PosixPlatform::messageBox(WindowHandle owner, const char* text, const char* caption, unsigned style) {
    return windows_.MessageBox(owner, text, caption, style);
}
void PosixPlatform::postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
    windows_.PostMessage(window, message, wParam, lParam);
}
std::intptr_t PosixPlatform::sendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam) {
    return windows_.SendMessage(window, message, wParam, lParam);
}

namespace {
// Built on the first call, which C++ makes thread-safe, so the host may register hooks or a port
// before the driver has asked for its platform.
PosixPlatform& ThePosixPlatform() {
    static PosixPlatform platform;
    return platform;
}
}  // namespace

Platform& DefaultPlatform() { return ThePosixPlatform(); }

}  // namespace zelkar

extern "C" ZELKAR_API void zelkar_set_window_hooks(const ZelkarWindowHooks* hooks) {
    zelkar::ThePosixPlatform().windows().SetHooks(hooks);
}

// Registering a port does not switch the backend by itself: hid_ is chosen again at the next
// hidOpenInterfaceSet().
extern "C" ZELKAR_API void zelkar_set_hid_port(const ZelkarHidPort* port) {
    zelkar::ThePosixPlatform().hidPort().SetPort(port);
}
