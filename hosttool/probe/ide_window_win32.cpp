/*
 * Runs a hidden window on its own thread and forwards what reaches it to the session's hooks.
 * Messages posted under the registered number are taken out in Pump, while sent ones reach
 * Procedure, whose result goes back to the sender. A timer on the same thread makes AnswerBoxes
 * look for message boxes, ask the hook and press a button. The hooks are shared with the threads
 * that call SetHooks, so hooksLock_ guards each use.
 */
#include "hosttool/probe/ide_window_win32.h"

#include <future>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace zelkar::tool {
namespace {

constexpr wchar_t kClassName[] = L"ZelkarToolIdeWindow";
constexpr UINT_PTR kBoxTimer = 1;
constexpr UINT kBoxScanMs = 50;
constexpr int kBoxTextItem = 0xFFFF;  // a message box's text is this static control

std::wstring TextOf(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

// EnumWindows hands its callback a single LPARAM, so the process to match and the results travel
// together.
struct BoxSearch {
    DWORD process;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectBox(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<BoxSearch*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // #32770 is the class of dialogs in general; the text control is what narrows the match to
    // message boxes.
    if (process == search->process && IsWindowVisible(window) && lstrcmpW(className, L"#32770") == 0 &&
        GetDlgItem(window, kBoxTextItem) != nullptr) {
        search->found.push_back(window);
    }
    return TRUE;
}

// The visible message boxes of this process.
std::vector<HWND> MessageBoxesOfThisProcess() {
    BoxSearch search{GetCurrentProcessId(), {}};
    EnumWindows(&CollectBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

IdeWindow::IdeWindow(std::uint32_t message) : message_(message) {
    std::promise<HWND> made;
    std::future<HWND> ready = made.get_future();
    // The thread starts in the body, not the initializer list, because the lock, hooks and
    // answered set are declared after thread_ and must exist first. The wait below keeps the
    // captured promise alive and makes window_ readable once the constructor returns. If creation
    // fails, the handle stays null and the thread ends.
    thread_ = std::thread([this, &made] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &IdeWindow::Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        RegisterClassW(&windowClass);  // fails harmlessly when registered already
        // Message-only: it needs no desktop (nor, under Wine, a display).
        HWND created = CreateWindowExW(0, kClassName, L"zelkar", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       windowClass.hInstance, this);
        if (created != nullptr) SetTimer(created, kBoxTimer, kBoxScanMs, nullptr);
        window_ = created;
        made.set_value(created);
        if (created != nullptr) Pump();
    });
    ready.wait();
}

IdeWindow::~IdeWindow() {
    // Only the owning thread may destroy a window, so the close is posted: default handling
    // destroys it, WM_DESTROY posts the quit message, and Pump returns for the join.
    if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
}

void IdeWindow::SetHooks(const ZelkarWindowHooks* hooks) {
    // Waits for a running hook to finish. A hook must therefore not call SetHooks itself, as the
    // mutex is not recursive.
    std::lock_guard lock(hooksLock_);
    hooks_ = hooks != nullptr ? *hooks : ZelkarWindowHooks{};
}

void IdeWindow::Pump() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Dispatching this message would bring it to Procedure, which would treat it as a sent one
        // and call the wrong hook.
        if (message.hwnd == window_ && message.message == message_) {
            std::lock_guard lock(hooksLock_);
            if (hooks_.postMessage != nullptr) {
                hooks_.postMessage(hooks_.context, reinterpret_cast<std::uintptr_t>(message.hwnd), message.message,
                                   message.wParam, message.lParam);
            }
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Each box once: its caption and text, in the driver's code page as the
// hooks take them, to the session; then the session's answer pressed.
void IdeWindow::AnswerBoxes() {
    const std::vector<HWND> boxes = MessageBoxesOfThisProcess();
    // Windows reuses handles, so closed boxes are forgotten; otherwise a new box with an old
    // handle would never be answered.
    for (auto it = answered_.begin(); it != answered_.end();) it = IsWindow(*it) ? std::next(it) : answered_.erase(it);
    for (HWND box : boxes) {
        // A box may still be visible at the next scan, 50 ms later, until its own thread handles
        // the click; the set keeps the hook from being asked twice.
        if (!answered_.insert(box).second) continue;
        const std::string caption = GbkFromWide(TextOf(box));
        const std::string text = GbkFromWide(TextOf(GetDlgItem(box, kBoxTextItem)));
        int answer = ZELKAR_ANSWER_OK;
        {
            std::lock_guard lock(hooksLock_);
            if (hooks_.messageBox != nullptr) {
                answer = hooks_.messageBox(hooks_.context, reinterpret_cast<std::uintptr_t>(GetWindow(box, GW_OWNER)),
                                           text.c_str(), caption.c_str(), 0);
            }
        }
        // Any answer but cancel presses OK, and so does having no hook.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer == ZELKAR_ANSWER_CANCEL ? IDCANCEL : IDOK, BN_CLICKED), 0);
    }
}

LRESULT CALLBACK IdeWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The object pointer arrives with this message. Anything earlier finds self null and gets the
    // default handling.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<IdeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
        if (message == self->message_) {
            std::lock_guard lock(self->hooksLock_);
            if (self->hooks_.sendMessage == nullptr) return 0;
            return self->hooks_.sendMessage(self->hooks_.context, reinterpret_cast<std::uintptr_t>(window), message,
                                            wParam, lParam);
        }
        if (message == WM_TIMER && wParam == kBoxTimer) {
            self->AnswerBoxes();
            return 0;
        }
        if (message == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace zelkar::tool
