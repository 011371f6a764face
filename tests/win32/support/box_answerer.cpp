/*
 * A background thread polls the top-level windows, with a 20 ms pause between passes, and handles
 * each wanted dialog of this process once. The thread that shows a box is held inside it until a
 * button is pressed, so the answer has to come from another thread. The list of seen boxes is
 * shared under a mutex; the button id and the stop flag are atomics.
 */
#include "tests/win32/support/box_answerer.h"

#include "platform/win32/wide_text.h"

namespace zelkar::wintest {

std::string Utf8(const std::wstring& wide) { return Utf8FromWide(wide); }

std::string WindowTextUtf8(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return Utf8(buffer);
}

// The thread starts in the initializer list. That works because thread_ is declared last, so
// everything Watch uses is already built.
BoxAnswerer::BoxAnswerer(std::vector<std::string> captions, int answer)
    : captions_(std::move(captions)), answer_(answer), thread_([this] { Watch(); }) {}

// Watch tests the flag once per pass, so the join waits out the current pass and its sleep.
BoxAnswerer::~BoxAnswerer() {
    stop_ = true;
    thread_.join();
}

std::vector<SeenBox> BoxAnswerer::Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
}

void BoxAnswerer::Forget() {
    std::lock_guard lock(mutex_);
    seen_.clear();
}

namespace {

// Visible dialog-class windows of this process.
struct Search {
    DWORD process;
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (process == search->process && IsWindowVisible(window) && lstrcmpW(className, L"#32770") == 0) {
        search->found.push_back(window);
    }
    return TRUE;
}

// A message box's text is its static control 0xFFFF.
std::string BoxText(HWND box) {
    HWND text = GetDlgItem(box, 0xFFFF);
    return text != nullptr ? WindowTextUtf8(text) : std::string();
}

}  // namespace

void BoxAnswerer::Watch() {
    std::vector<HWND> answered;
    while (!stop_) {
        Search search{GetCurrentProcessId(), {}};
        EnumWindows(&Collect, reinterpret_cast<LPARAM>(&search));
        for (HWND box : search.found) {
            bool known = false;
            for (HWND old : answered) known = known || old == box;
            if (known) continue;
            const std::string caption = WindowTextUtf8(box);
            bool wanted = false;
            for (const std::string& c : captions_) wanted = wanted || c == caption;
            // An unwanted box is not remembered, so its caption is compared again on the next
            // pass.
            if (!wanted) continue;
            answered.push_back(box);
            {
                // Recorded before the button is pressed, so a test whose box has returned finds it
                // in Seen.
                std::lock_guard lock(mutex_);
                seen_.push_back({caption, BoxText(box)});
            }
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer_.load(), BN_CLICKED), 0);
        }
        // Forget boxes that are gone, so a new one at a reused handle counts.
        std::vector<HWND> still;
        for (HWND old : answered) {
            if (IsWindow(old)) still.push_back(old);
        }
        answered.swap(still);
        Sleep(20);
    }
}

}  // namespace zelkar::wintest
