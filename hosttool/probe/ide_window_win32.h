// The IDE's window for a driver DLL on Windows: a real (message-only) window
// on a thread of its own that does nothing but pump its messages. The
// driver's SendMessage (output texts) is answered at once from whatever
// thread the driver calls it on, its posted messages (a session's end)
// arrive without anyone pumping, and the message boxes it shows are read,
// passed to the session as the native library's hooks pass them, and
// answered, so a terminal session never waits for a click.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <zelkar/zelkar_native.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

namespace zelkar::tool {

class IdeWindow {
public:
    // message: the number the IDE's side registers for its window.
    explicit IdeWindow(std::uint32_t message);
    ~IdeWindow();
    IdeWindow(const IdeWindow&) = delete;
    IdeWindow& operator=(const IdeWindow&) = delete;

    std::uintptr_t Handle() const { return reinterpret_cast<std::uintptr_t>(window_); }
    // Where the window's messages and the boxes go (copied); null: nowhere.
    void SetHooks(const ZelkarWindowHooks* hooks);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Pump();
    void AnswerBoxes();

    const std::uint32_t message_;
    HWND window_ = nullptr;
    std::thread thread_;
    std::mutex hooksLock_;  // held while a hook runs, so none runs after SetHooks(nullptr)
    ZelkarWindowHooks hooks_{};
    std::set<HWND> answered_;
};

}  // namespace zelkar::tool
