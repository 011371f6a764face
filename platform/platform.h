// The one seam through which the driver core reaches the world outside itself.
// Implementations: Win32 (the real API), POSIX (hidapi or a host-supplied HID
// port, host-window hooks), and a fake for tests. Nothing behind this header
// may include a Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelkar {

class DialogSystem;

constexpr std::size_t kReportSize = 65;  // report id + 64 payload bytes

using DeviceHandle = std::intptr_t;
using MutexHandle = std::intptr_t;
using WindowHandle = std::uintptr_t;

// Both "closed" markers equal the platform's invalid-handle value (all ones).
constexpr DeviceHandle kClosedDevice = -1;
constexpr MutexHandle kNoMutex = -1;

// How a wait for a mutex ended.
enum class MutexWait {
    Obtained,
    // Obtained from a thread that ended holding it: what the mutex guarded
    // may have been left half done.
    ObtainedAbandoned,
    NotObtained,  // not within the time, or no mutex
};

struct HidAttributes {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t versionNumber = 0;
};

// Outcome of asking the interface set for the device path at one index.
enum class HidPathResult {
    Ok,           // path filled in
    NoMore,       // the set has no interface at this index
    Failed,       // the interface exists but its path could not be fetched
    OutOfMemory,  // the detail buffer could not be allocated
};

// Outcome of one report transfer. error is the platform's error code
// (GetLastError on Windows, errno-like elsewhere); 0 means the report moved.
struct IoStatus {
    std::uint32_t error = 0;
    bool timedOut = false;
    bool ok() const { return error == 0; }
};

// Error code reported for a transfer that did not finish within its bound.
constexpr std::uint32_t kTimeoutError = 1460;  // the Windows ERROR_TIMEOUT value
// Error code reported for a device that is gone or was never open.
constexpr std::uint32_t kDeviceNotConnected = 1167;  // the Windows ERROR_DEVICE_NOT_CONNECTED value

// Message-box styles and answers the driver uses (the Windows values).
constexpr unsigned kBoxOk = 0x00;
constexpr unsigned kBoxOkCancel = 0x01;
constexpr unsigned kBoxIconWarning = 0x30;
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;

class Platform {
public:
    virtual ~Platform() = default;

    // --- HID discovery: a snapshot of the present HID interfaces ---------
    // Opens the set of present HID interfaces; false when none can be had.
    virtual bool hidOpenInterfaceSet() = 0;
    virtual HidPathResult hidInterfacePath(unsigned index, std::string& path) = 0;
    // Opens the path without access rights, reads the attributes, closes it.
    virtual bool hidQueryAttributes(const std::string& path, HidAttributes& attributes) = 0;
    virtual void hidCloseInterfaceSet() = 0;

    // --- HID report I/O ------------------------------------------------------
    // Opens for shared read and write; kClosedDevice when that fails.
    virtual DeviceHandle hidOpen(const std::string& path) = 0;
    virtual void hidClose(DeviceHandle device) = 0;
    // One 65-byte report per call, each bounded by timeoutMs.
    virtual IoStatus hidWrite(DeviceHandle device, const std::uint8_t* report, unsigned timeoutMs) = 0;
    virtual IoStatus hidRead(DeviceHandle device, std::uint8_t* report, unsigned timeoutMs) = 0;

    // --- Mutex with a timed wait --------------------------------------------
    virtual MutexHandle createMutex() = 0;  // kNoMutex when it cannot be made
    // Obtained (abandoned or not) only within timeoutMs.
    virtual MutexWait waitMutex(MutexHandle mutex, unsigned timeoutMs) = 0;
    virtual void releaseMutex(MutexHandle mutex) = 0;
    virtual void closeMutex(MutexHandle mutex) = 0;

    virtual void sleepMs(unsigned milliseconds) = 0;

    // Appends text as it stands (it carries its own line end); a log that
    // cannot be opened is skipped silently.
    virtual void appendErrorLog(const std::string& text) = 0;

    // --- The host's windows ----------------------------------------------------
    // Texts are 8-bit, Chinese ones in code page 936.
    virtual int messageBox(WindowHandle owner, const char* text, const char* caption, unsigned style) = 0;
    virtual void postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) = 0;
    virtual std::intptr_t sendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam) = 0;

    // --- The driver's own dialogs (platform/dialog.h) ---------------------------
    virtual DialogSystem& dialogs() = 0;
};

// The platform the shipped library runs on (Win32 or POSIX, chosen at build).
Platform& DefaultPlatform();

}  // namespace zelkar
