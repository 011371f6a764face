// The Win32 platform layer on its own, against the real API under Wine:
// discovery, bounded report I/O, the kernel mutex, the error log and the
// thread-queue path of posted messages. No probe is attached, so the I/O
// checks use whatever HID device the system has, or none.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/win32/win32_platform.h"
#include "tests/win32/support/check.h"

using namespace zelkar;

namespace {

using wintest::Check;

// The platform keeps the interface set as state between calls: open it, walk it by index, close
// it. The checks cover the walk and the calls outside an open set.
void Discovery(Win32Platform& platform) {
    std::string path;
    Check(platform.hidInterfacePath(0, path) == HidPathResult::NoMore, "no interface while no set is open");

    Check(platform.hidOpenInterfaceSet(), "the HID interface set opens");
    unsigned index = 0;
    unsigned attributesRead = 0;
    bool pathsOk = true;
    // The limit keeps a walk that never reports NoMore from running forever. With two interfaces,
    // indexes 0 and 1 give paths, index 2 gives NoMore, and index stays at 2 as the count;
    // reaching 256 fails the check below.
    for (; index < 256; ++index) {
        path.clear();
        const HidPathResult result = platform.hidInterfacePath(index, path);
        if (result == HidPathResult::NoMore) break;
        if (result != HidPathResult::Ok || path.empty()) {
            pathsOk = false;
            // One bad interface is noted and the walk goes on, so the others are still listed.
            continue;
        }
        HidAttributes attributes;
        if (platform.hidQueryAttributes(path, attributes)) {
            ++attributesRead;
            std::printf("  HID %u: %04X:%04X version %04X\n", index, attributes.vendorId, attributes.productId,
                        attributes.versionNumber);
        }
    }
    std::printf("  %u HID interface(s), %u with attributes\n", index, attributesRead);
    Check(index < 256, "the interface walk ends with NoMore");
    Check(pathsOk, "every interface yields a non-empty path");
    // Single devices may refuse; the check fails only when there are interfaces and not one gives
    // its attributes.
    Check(index == 0 || attributesRead > 0, "attributes can be read without access rights");
    platform.hidCloseInterfaceSet();
    platform.hidCloseInterfaceSet();  // harmless twice
    Check(platform.hidInterfacePath(0, path) == HidPathResult::NoMore, "no interface after the set is closed");

    HidAttributes none;
    Check(!platform.hidQueryAttributes("\\\\?\\hid#no-such-device", none), "attributes of a missing device fail");
}

// Goes from handles that must fail at once to a real read, which needs a device that opens.
// Without one the last part is skipped and does not count as a failure.
void ReportIo(Win32Platform& platform) {
    Check(platform.hidOpen("\\\\?\\hid#no-such-device") == kClosedDevice, "opening a missing device fails");
    std::uint8_t report[kReportSize] = {};
    IoStatus status = platform.hidWrite(kClosedDevice, report, 100);
    Check(!status.ok() && !status.timedOut, "a write on the closed marker fails at once");
    status = platform.hidRead(kClosedDevice, report, 100);
    Check(!status.ok() && !status.timedOut, "a read on the closed marker fails at once");

    // A device that sends nothing (a mouse nobody moves) shows that a read is
    // bounded: it must come back with a time-out, not hang.
    if (!platform.hidOpenInterfaceSet()) return;
    DeviceHandle device = kClosedDevice;
    std::string path;
    for (unsigned index = 0; device == kClosedDevice; ++index) {
        const HidPathResult result = platform.hidInterfacePath(index, path);
        if (result == HidPathResult::NoMore) break;
        if (result == HidPathResult::Ok) device = platform.hidOpen(path);
    }
    platform.hidCloseInterfaceSet();
    if (device == kClosedDevice) {
        std::printf("  no HID device opens for reading: bounded read not checked\n");
        return;
    }
    const DWORD start = GetTickCount();
    status = platform.hidRead(device, report, 200);
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    const DWORD took = GetTickCount() - start;
    std::printf("  read from %s: error %lu, timed out %d, %lu ms\n", path.c_str(),
                static_cast<unsigned long>(status.error), status.timedOut ? 1 : 0, static_cast<unsigned long>(took));
    // The read asks for 200 ms and fails the check only at 5000, so this tells a bounded read from
    // a hanging one and does not measure precision.
    Check(took < 5000, "a read returns within its bound");
    // A read that got data or failed in another way passes here; only a time-out has to carry this
    // error.
    Check(!status.timedOut || status.error == kTimeoutError, "a timed-out read reports the time-out error");
    platform.hidClose(device);
}

// A Windows mutex belongs to a thread, and its owner can take it again without waiting. The
// contention checks therefore use other threads, each joined at once, so the steps run in a fixed
// order and the captured locals need no lock.
void Mutex(Win32Platform& platform) {
    Check(platform.waitMutex(kNoMutex, 10) == MutexWait::NotObtained, "waiting on no mutex fails");
    // Releasing and closing the no-mutex marker only have to return; no result is checked.
    platform.releaseMutex(kNoMutex);
    platform.closeMutex(kNoMutex);

    const MutexHandle mutex = platform.createMutex();
    Check(mutex != kNoMutex, "a mutex is created");
    Check(platform.waitMutex(mutex, 0) == MutexWait::Obtained, "a free mutex is obtained");

    // Starts at the value that would fail the check, so it passes only if the thread really
    // reported a refusal.
    bool otherGot = true;
    DWORD otherWaited = 0;
    std::thread([&] {
        const DWORD start = GetTickCount();
        otherGot = platform.waitMutex(mutex, 150) != MutexWait::NotObtained;
        otherWaited = GetTickCount() - start;
    }).join();
    Check(!otherGot, "a held mutex is not obtained by another thread");
    // Asked for 150 ms but checked against 100, which leaves room for the coarse steps of
    // GetTickCount.
    Check(otherWaited >= 100, "the other thread waits out its time-out");

    platform.releaseMutex(mutex);
    std::thread([&] {
        otherGot = platform.waitMutex(mutex, 1000) != MutexWait::NotObtained;
        // Only the owning thread can release it, so this has to happen before the thread ends;
        // otherwise the mutex would be left abandoned.
        if (otherGot) platform.releaseMutex(mutex);
    }).join();
    Check(otherGot, "a released mutex is obtained by another thread");

    // A thread that ends holding it leaves it to the next wait, which owns
    // it (WAIT_ABANDONED) and releases it like any other.
    std::thread([&] { platform.waitMutex(mutex, 0); }).join();
    Check(platform.waitMutex(mutex, 1000) == MutexWait::ObtainedAbandoned,
          "a mutex whose owner ended is obtained, abandoned");
    platform.releaseMutex(mutex);
    // Abandonment is reported to one wait only. After a normal release the next owner must see
    // plain Obtained, not ObtainedAbandoned.
    MutexWait other = MutexWait::NotObtained;
    std::thread([&] {
        other = platform.waitMutex(mutex, 1000);
        if (other != MutexWait::NotObtained) platform.releaseMutex(mutex);
    }).join();
    Check(other == MutexWait::Obtained, "released after that, it is obtained by another thread as usual");
    platform.closeMutex(mutex);
}

void ErrorLog(Win32Platform& platform) {
    // The prefix maps d: to a folder of the build tree.
    const char* log = "d:\\outError.txt";
    // The log is appended to, so text left from an earlier run would break the exact comparison
    // below.
    DeleteFileA(log);
    platform.appendErrorLog("InitTarget error \r\n");
    platform.appendErrorLog("second line\r\n");
    // Share mode 0 asks for the file exclusively, so the open also fails if a handle from
    // appending is still open.
    HANDLE file = CreateFileA(log, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Check(false, "the error log was not created (error " + std::to_string(GetLastError()) + ")");
        return;
    }
    char text[128] = {};
    DWORD read = 0;
    // One byte less than the zero-filled buffer is read, so the text is always terminated for
    // strcmp.
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
    Check(std::strcmp(text, "InitTarget error \r\nsecond line\r\n") == 0, "the error log holds both lines, appended");
    DeleteFileA(log);
}

void Messages(Win32Platform& platform) {
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // gives this thread a queue
    platform.postMessage(0, WM_APP + 7, 5, 0);
    // The window handle -1 limits the search to messages that belong to no window, which is how a
    // message posted to window 0 arrives.
    const bool got = PeekMessageA(&msg, reinterpret_cast<HWND>(-1), WM_APP + 7, WM_APP + 7, PM_REMOVE) != FALSE;
    Check(got && msg.wParam == 5 && msg.lParam == 0, "a message posted to window 0 reaches the thread's queue");
    Check(platform.sendMessage(0, WM_APP + 7, 3, 0) == 0, "a message sent to window 0 answers 0");
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // The cast is not checked at run time: it relies on DefaultPlatform giving a Win32Platform in
    // this build.
    Win32Platform& platform = static_cast<Win32Platform&>(DefaultPlatform());

    // The parts share one platform object, and a failed check does not stop the ones after it.
    // Each part closes the interface set or mutex it opened, so the next starts without them.
    Discovery(platform);
    ReportIo(platform);
    Mutex(platform);
    ErrorLog(platform);
    Messages(platform);

    const DWORD start = GetTickCount();
    platform.sleepMs(100);
    // 90 and not 100, because GetTickCount moves in steps of several milliseconds and can measure
    // a full sleep as slightly short.
    Check(GetTickCount() - start >= 90, "sleepMs sleeps");

    return wintest::Summary();
}
