/*
 * Carries out the platform's HID, mutex, logging and window calls with Win32. Discovery comes
 * first: hidOpenInterfaceSet fixes whether a HidBackend or the system serves the HID calls, then
 * hidInterfacePath is asked for index 0, 1, 2 and so on until NoMore, and hidQueryAttributes
 * identifies each path. A chosen path goes to hidOpen, whose handle hidWrite and hidRead pass to
 * Transfer, which gives every report a time limit. The backend choice, the open interface set and
 * its class are shared between these calls without a lock.
 */
#include "platform/win32/win32_platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: the SetupAPI and HID headers build on its types.
#include <setupapi.h>
extern "C" {
// MinGW's hidsdi.h declares C functions without extern "C" of its own.
#include <hidsdi.h>
}

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/win32/wide_text.h"

namespace zelkar {

namespace {

static_assert(sizeof(HANDLE) == sizeof(std::intptr_t), "handles travel as intptr_t");
static_assert(sizeof(GUID) == 16, "the HID class is kept as 16 bytes");
static_assert(sizeof(HIDD_ATTRIBUTES) == 12, "the HID class driver checks the attribute record's size");
#if !defined(_WIN64)
// A 4-byte size field plus one character, with no padding in the 32-bit layout.
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5,
              "SetupAPI rejects any other size field in a 32-bit process");
#endif

HANDLE ToHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
HWND ToWindow(WindowHandle window) { return reinterpret_cast<HWND>(window); }

// One overlapped report transfer, bounded by timeoutMs. A transfer that does
// not finish in time is cancelled, and the cancellation waited for, so the
// caller's buffer is free again when this returns.
IoStatus Transfer(DeviceHandle device, std::uint8_t* readInto, const std::uint8_t* writeFrom, unsigned timeoutMs) {
    // The second field of IoStatus is true only for a time-out; all other failures carry their
    // Windows error code with false.
    if (device == kClosedDevice) return IoStatus{ERROR_INVALID_HANDLE, false};
    HANDLE handle = ToHandle(device);

    OVERLAPPED overlapped{};
    // Manual-reset and initially unsignalled: a successful wait leaves it signalled, and nothing
    // but the end of the transfer sets it.
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) return IoStatus{GetLastError(), false};

    // A non-null readInto selects reading; otherwise writeFrom is sent. The byte count pointer is
    // null because an overlapped call reports its count through GetOverlappedResult.
    const BOOL started = readInto != nullptr ? ReadFile(handle, readInto, kReportSize, nullptr, &overlapped)
                                             : WriteFile(handle, writeFrom, kReportSize, nullptr, &overlapped);
    IoStatus status{};
    DWORD moved = 0;
    // A call that succeeds at once skips this block and keeps the default status, which stands for
    // success.
    if (!started) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            status = IoStatus{error, false};
        } else {
            const DWORD waited = WaitForSingleObject(overlapped.hEvent, timeoutMs);
            if (waited == WAIT_OBJECT_0) {
                if (!GetOverlappedResult(handle, &overlapped, &moved, FALSE)) status = IoStatus{GetLastError(), false};
            } else {
                // Saved before CancelIoEx can overwrite the thread's last error. It stays 0 for a
                // plain time-out.
                const DWORD waitError = waited == WAIT_FAILED ? GetLastError() : 0;
                // The system may still write to the OVERLAPPED on this stack frame, so the waiting
                // GetOverlappedResult below must finish before the function returns. With
                // timeoutMs 1000 and a silent device, the wait ends after a second, the cancelled
                // transfer fails, waitError is 0, and the caller gets kTimeoutError.
                CancelIoEx(handle, &overlapped);
                // Completed just before the cancel took hold: the report moved.
                if (GetOverlappedResult(handle, &overlapped, &moved, TRUE)) {
                    status = IoStatus{};
                } else if (waitError != 0) {
                    status = IoStatus{waitError, false};
                } else {
                    status = IoStatus{kTimeoutError, true};
                }
            }
        }
    }
    // No path reaches this with the transfer still pending, so the event is no longer in use.
    CloseHandle(overlapped.hEvent);
    return status;
}

}  // namespace

Win32Platform::~Win32Platform() { hidCloseInterfaceSet(); }

// --- HID discovery ----------------------------------------------------------

bool Win32Platform::hidOpenInterfaceSet() {
    // Must run before backend_ changes, so that the old set is closed by whichever side opened it.
    hidCloseInterfaceSet();
    // Read once here: a backend set during a discovery takes effect only at the next one. The
    // choice also stays in force after the set is closed, for the report calls that follow.
    backend_ = replacement_;
    if (backend_ != nullptr) return backend_->OpenInterfaceSet();
    GUID hidClass;
    HidD_GetHidGuid(&hidClass);
    // Kept as plain bytes because the header does not know GUID; hidInterfacePath copies them
    // back.
    std::memcpy(hidClass_, &hidClass, sizeof hidClass);
    HDEVINFO set = SetupDiGetClassDevsA(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return false;
    interfaceSet_ = FromHandle(set);
    return true;
}

HidPathResult Win32Platform::hidInterfacePath(unsigned index, std::string& path) {
    if (backend_ != nullptr) return backend_->InterfacePath(index, path);
    if (interfaceSet_ == -1) return HidPathResult::NoMore;
    HDEVINFO set = ToHandle(interfaceSet_);
    GUID hidClass;
    std::memcpy(&hidClass, hidClass_, sizeof hidClass);

    SP_DEVICE_INTERFACE_DATA interface {};
    interface.cbSize = sizeof interface;
    // Any failure of the enumeration ends the discovery as NoMore, not only an index past the last
    // interface.
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, index, &interface)) return HidPathResult::NoMore;

    // The size query fails by design (no buffer) and reports the size needed.
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailA(set, &interface, nullptr, 0, &needed, nullptr);
    // If the query left 0 or too small a size, the buffer still has room for the fixed part, so
    // writing cbSize stays inside it.
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) needed = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(std::malloc(needed));
    if (detail == nullptr) return HidPathResult::OutOfMemory;
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);  // the fixed part only

    HidPathResult result = HidPathResult::Failed;
    if (SetupDiGetDeviceInterfaceDetailA(set, &interface, detail, needed, nullptr, nullptr)) {
        // Copying the path can throw; catching it here makes sure the buffer below is freed. The
        // caller's path changes only on Ok.
        try {
            path = detail->DevicePath;
            result = HidPathResult::Ok;
        } catch (const std::bad_alloc&) {
            result = HidPathResult::OutOfMemory;
        }
    }
    std::free(detail);
    return result;
}

bool Win32Platform::hidQueryAttributes(const std::string& path, HidAttributes& attributes) {
    if (backend_ != nullptr) return backend_->QueryAttributes(path, attributes);
    // Access 0: reading the attributes needs no rights, and works on devices
    // that another program holds open.
    HANDLE device = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) return false;
    HIDD_ATTRIBUTES record{};
    record.Size = sizeof record;
    // The result is held in a variable so that the device is closed on success and failure alike.
    // On failure the caller's attributes stay as they were.
    const bool read = HidD_GetAttributes(device, &record) != FALSE;
    CloseHandle(device);
    if (!read) return false;
    attributes.vendorId = record.VendorID;
    attributes.productId = record.ProductID;
    attributes.versionNumber = record.VersionNumber;
    return true;
}

void Win32Platform::hidCloseInterfaceSet() {
    if (backend_ != nullptr) backend_->CloseInterfaceSet();
    // Makes repeated calls harmless to the system set: the destructor and each new discovery call
    // this whether or not one is open.
    if (interfaceSet_ == -1) return;
    SetupDiDestroyDeviceInfoList(ToHandle(interfaceSet_));
    interfaceSet_ = -1;
}

// --- HID report I/O -----------------------------------------------------------

DeviceHandle Win32Platform::hidOpen(const std::string& path) {
    if (backend_ != nullptr) return backend_->Open(path);
    // Overlapped, so that every transfer can be bounded by a time-out.
    HANDLE device = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    // CreateFileA signals failure with INVALID_HANDLE_VALUE, not null; callers only need to
    // compare with kClosedDevice.
    return device == INVALID_HANDLE_VALUE ? kClosedDevice : FromHandle(device);
}

void Win32Platform::hidClose(DeviceHandle device) {
    if (backend_ != nullptr) return backend_->Close(device);
    if (device != kClosedDevice) CloseHandle(ToHandle(device));
}

IoStatus Win32Platform::hidWrite(DeviceHandle device, const std::uint8_t* report, unsigned timeoutMs) {
    if (backend_ != nullptr) return backend_->Write(device, report, timeoutMs);
    return Transfer(device, nullptr, report, timeoutMs);
}

IoStatus Win32Platform::hidRead(DeviceHandle device, std::uint8_t* report, unsigned timeoutMs) {
    if (backend_ != nullptr) return backend_->Read(device, report, timeoutMs);
    return Transfer(device, report, nullptr, timeoutMs);
}

// --- Mutex ----------------------------------------------------------------------

MutexHandle Win32Platform::createMutex() {
    // Unnamed and unowned at first: the creating thread has to wait for it like any other.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    return mutex == nullptr ? kNoMutex : FromHandle(mutex);
}

// The owning thread can obtain the mutex again without blocking, and then owes one release for
// each successful wait.
MutexWait Win32Platform::waitMutex(MutexHandle mutex, unsigned timeoutMs) {
    if (mutex == kNoMutex) return MutexWait::NotObtained;
    switch (WaitForSingleObject(ToHandle(mutex), timeoutMs)) {
        case WAIT_OBJECT_0: return MutexWait::Obtained;
        // Its owner ended holding it; this thread owns it now and must
        // release it like any other.
        case WAIT_ABANDONED: return MutexWait::ObtainedAbandoned;
        default: return MutexWait::NotObtained;
    }
}

// Only the thread that obtained the mutex can release it.
void Win32Platform::releaseMutex(MutexHandle mutex) {
    if (mutex != kNoMutex) ReleaseMutex(ToHandle(mutex));
}

void Win32Platform::closeMutex(MutexHandle mutex) {
    if (mutex != kNoMutex) CloseHandle(ToHandle(mutex));
}

void Win32Platform::sleepMs(unsigned milliseconds) { Sleep(milliseconds); }

void Win32Platform::appendErrorLog(const std::string& text) {
    // OPEN_ALWAYS creates the file when it is missing and keeps existing text. Share mode 0 means
    // that a second opener fails meanwhile, and its text is dropped.
    HANDLE log = CreateFileA("d:\\outError.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;  // no drive d: or no rights: no log
    // A newly opened file starts at offset 0, so without this move the old text would be
    // overwritten.
    SetFilePointer(log, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(log);
}

// --- The host's windows -------------------------------------------------------

// The wide API with the driver's GBK texts: Chinese reads right whatever
// the system's ANSI code page is.
int Win32Platform::messageBox(WindowHandle owner, const char* text, const char* caption, unsigned style) {
    // A null text or caption becomes an empty string. The converted strings are temporaries that
    // live until MessageBoxW returns, which is after the user has closed the box.
    return MessageBoxW(ToWindow(owner), WideFromGbk(text != nullptr ? text : "").c_str(),
                       WideFromGbk(caption != nullptr ? caption : "").c_str(), style);
}

// Queues the message and returns without waiting, so anything lParam points to must live until the
// window has handled it.
void Win32Platform::postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
    PostMessageA(ToWindow(window), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

// Unlike postMessage, waits until the window procedure has handled the message and returns its
// answer.
std::intptr_t Win32Platform::sendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam) {
    return static_cast<std::intptr_t>(
        SendMessageA(ToWindow(window), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)));
}

Platform& DefaultPlatform() {
    // Built on the first call, and only once even if threads race for it.
    static Win32Platform platform;
    return platform;
}

}  // namespace zelkar
