/*
 * Dialogs are found by polling the top-level windows, and their controls are then worked by id
 * with window messages. Those messages are sent, not posted, so each helper returns only after the
 * dialog's thread has handled them, and a test can read the result straight away. That thread must
 * therefore be running a message loop. Text is UTF-8 on the caller's side and UTF-16 in the
 * messages.
 */
#include "tests/win32/support/dialog_user.h"

#include <cstdio>
#include <vector>

#include "platform/win32/wide_text.h"
#include "tests/win32/support/box_answerer.h"

namespace zelkar::wintest {

namespace {

std::wstring Wide(const std::string& utf8) { return WideFromUtf8(utf8); }

struct Search {
    std::wstring caption;
    DWORD process;
    HWND except;
    HWND found = nullptr;
};

BOOL CALLBACK FindByCaption(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // TRUE tells EnumWindows to go on to the next window; the FALSE below ends the walk at the
    // first match.
    if (process != search->process || window == search->except || !IsWindowVisible(window)) return TRUE;
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 256);
    if (lstrcmpW(className, L"#32770") == 0 && search->caption == caption) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND WaitForDialog(const std::string& caption, int timeoutMs, DWORD process, HWND except) {
    Search search{Wide(caption), process != 0 ? process : GetCurrentProcessId(), except};
    // Only the sleeps are counted, so the real wait can run a little longer. A timeout of 40 looks
    // three times, at 0, 20 and 40, and a timeout of 0 still looks once.
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        EnumWindows(&FindByCaption, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            Sleep(200);  // let it finish painting
            return search.found;
        }
        Sleep(20);
    }
    return nullptr;
}

bool WaitUntilGone(HWND dialog, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        // A dialog that is merely hidden counts as gone too.
        if (!IsWindow(dialog) || !IsWindowVisible(dialog)) return true;
        Sleep(20);
    }
    return false;
}

// BM_CLICK returns after the dialog has handled the click. If the handler opens a modal box, this
// call waits until that box is closed, so another thread must answer it.
void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void PickRow(HWND dialog, int id, int row) {
    HWND combo = GetDlgItem(dialog, id);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    // CB_SETCURSEL does not notify the parent, so the notification a user's choice would cause is
    // sent by hand.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

void Type(HWND dialog, int id, const std::string& text) {
    // WM_SETTEXT replaces the whole text. The temporary wide string lives until SendMessageW has
    // returned.
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

bool Checked(HWND dialog, int id) { return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

int Selection(HWND dialog, int id) {
    const LRESULT row = SendMessageW(GetDlgItem(dialog, id), CB_GETCURSEL, 0, 0);
    return row == CB_ERR ? -1 : static_cast<int>(row);
}

int RowCount(HWND dialog, int id) { return static_cast<int>(SendMessageW(GetDlgItem(dialog, id), CB_GETCOUNT, 0, 0)); }

std::string RowText(HWND dialog, int id, int row) {
    HWND combo = GetDlgItem(dialog, id);
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(row), 0);
    if (length == CB_ERR) return {};
    // The length leaves out the terminating null that CB_GETLBTEXT writes: a row of 2 characters
    // needs 3 here and is cut back to 2 below.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return Utf8(text);
}

std::string Text(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    const LRESULT length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    // WM_GETTEXTLENGTH may report more than the text really has, so the count actually copied sets
    // the final size.
    text.resize(static_cast<std::size_t>(got));
    return Utf8(text);
}

// Copies from the screen, not from the window, so anything lying over the window is in the picture
// as well.
bool SaveScreenshot(HWND window, const std::string& path) {
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as a BMP file stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool saved = false;
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        // GDI may batch its drawing; the flush finishes the copy before the bits are read directly
        // from memory.
        GdiFlush();
        // The bitmap must be out of the device context before DeleteObject can delete it.
        SelectObject(memory, old);
        // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to
        // 16, while a width of 4 gives 12 and stays 12.
        const DWORD rowBytes = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
        const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42;  // "BM"
        file.bfOffBits = sizeof file + sizeof info.bmiHeader;
        file.bfSize = file.bfOffBits + imageBytes;
        info.bmiHeader.biSizeImage = imageBytes;
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            saved = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                    std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
                    std::fwrite(bits, 1, imageBytes, out) == imageBytes;
            std::fclose(out);
        }
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return saved;
}

}  // namespace zelkar::wintest
