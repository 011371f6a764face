/*
 * The window finds its object through a pointer stored in its user data, and passes the host's own
 * message to one of two hooks. Sent messages arrive in Procedure and go to sendMessage; posted
 * ones are taken from the queue by Pump and go to postMessage. The FakeHost is held by reference
 * and must outlive the window.
 */
#include "tests/win32/support/host_window.h"

namespace zelkar::wintest {
namespace {
constexpr wchar_t kClassName[] = L"ZelkarTestHostWindow";
}

HostWindow::HostWindow(host::FakeHost& host) : host_(host) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &HostWindow::Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
    window_ = CreateWindowExW(0, kClassName, L"Zelkar test host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                              windowClass.hInstance, this);
}

HostWindow::~HostWindow() {
    // Windows lets only the thread that created a window destroy it, so the object must end on
    // that thread.
    if (window_ != nullptr) DestroyWindow(window_);
}

void HostWindow::Pump() {
    const ZelkarWindowHooks& hooks = host_.WindowHooks();
    MSG message;
    // PeekMessageW sees only the calling thread's queue, so Pump belongs on the creating thread.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Not dispatched, because Procedure would hand it to the sendMessage hook.
        if (message.hwnd == window_ && message.message == host::FakeHost::kMessage) {
            hooks.postMessage(hooks.context, reinterpret_cast<std::uintptr_t>(message.hwnd), message.message,
                              message.wParam, message.lParam);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

LRESULT CALLBACK HostWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Still null for messages that come before WM_NCCREATE; those get the default handling.
    auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == host::FakeHost::kMessage) {
        const ZelkarWindowHooks& hooks = self->host_.WindowHooks();
        return hooks.sendMessage(hooks.context, reinterpret_cast<std::uintptr_t>(window), message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace zelkar::wintest
