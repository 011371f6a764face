// Ctrl-C and Ctrl-Break on the Windows console. The system calls the
// control handler on a new thread of its own, so the handler may ask the
// driver to stop itself; the lock keeps it from running into the key's end.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <mutex>

#include "hosttool/terminal/stop_key.h"

namespace zelkar::tool {

struct StopKey::Watch {
    std::function<void()> onPress;
};

namespace {

std::mutex watchLock;
StopKey::Watch* currentWatch = nullptr;

BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // closing, logoff: the default
    std::lock_guard lock(watchLock);
    if (currentWatch != nullptr) currentWatch->onPress();
    return TRUE;
}

}  // namespace

StopKey::StopKey(std::function<void()> onPress) : watch_(std::make_unique<Watch>()) {
    watch_->onPress = std::move(onPress);
    {
        std::lock_guard lock(watchLock);
        currentWatch = watch_.get();
    }
    // A program started in a new process group has Ctrl-C turned off:
    // turned on again, it stops the target as Ctrl-Break does.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(&OnControl, TRUE);
}

StopKey::~StopKey() {
    SetConsoleCtrlHandler(&OnControl, FALSE);
    std::lock_guard lock(watchLock);
    currentWatch = nullptr;
}

}  // namespace zelkar::tool
