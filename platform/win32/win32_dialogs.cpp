/*
 * Runs CDialog objects on Windows dialog boxes and gives them access to their controls. RunModal
 * and CreateModeless pass the object's address as the creation parameter; DialogProcedure stores
 * it with the window and turns the messages that follow into calls on the object, until
 * WM_NCDESTROY cuts the link. The remaining methods keep no state of their own: they take a window
 * handle, with a control id where one is needed, and make the matching Win32 calls. The CDialog
 * object therefore has to outlive its window.
 */
#include "platform/win32/win32_dialogs.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/win32/wide_text.h"

namespace zelkar {

namespace {

HWND ToWindow(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle FromWindow(HWND window) { return reinterpret_cast<WindowHandle>(window); }

// Declared ahead because TemplateModule uses its address as a point inside this module.
INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The module whose resources hold the templates: the application object's,
// else this code's own.
HINSTANCE TemplateModule() {
    const void* inside = CurrentApp() != nullptr ? static_cast<const void*>(CurrentApp())
                                                 : reinterpret_cast<const void*>(&DialogProcedure);
    HMODULE module = nullptr;
    // FROM_ADDRESS makes the second argument an address inside the module instead of a name.
    // UNCHANGED_REFCOUNT leaves the module's count alone, so no FreeLibrary is owed for the
    // handle.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(inside), &module);
    return module;
}

// No C++ exception may cross the window system.
INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        if (message == WM_INITDIALOG) {
            auto* dialog = reinterpret_cast<CDialog*>(lParam);
            // Stored before any call on the object, so messages that arrive while OnInitDialog
            // runs, or after it has thrown, already find the dialog.
            SetWindowLongPtrW(window, DWLP_USER, lParam);
            dialog->Attach(FromWindow(window));
            // TRUE lets the system give the focus to the default control; FALSE keeps the focus
            // OnInitDialog has set.
            return dialog->OnInitDialog() ? TRUE : FALSE;
        }
        auto* dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrW(window, DWLP_USER));
        // Messages such as WM_SETFONT come before WM_INITDIALOG, when no object is stored yet;
        // they get the default handling.
        if (dialog == nullptr) return FALSE;
        switch (message) {
            case WM_COMMAND: dialog->OnCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
            case WM_CLOSE: dialog->OnClose(); return TRUE;
            case WM_ACTIVATE:
                dialog->OnActivate(LOWORD(wParam));
                return FALSE;  // the default handling still moves the focus
            case WM_NCDESTROY:
                // Both links are cut before PostNcDestroy, since the object must not be touched
                // after that call.
                SetWindowLongPtrW(window, DWLP_USER, 0);
                dialog->Attach(0);
                dialog->PostNcDestroy();  // may delete the dialog
                return FALSE;
            default: return FALSE;
        }
    } catch (...) {
        return FALSE;
    }
}

}  // namespace

// Blocks in the dialog's own message loop until EndDialog is called; the code given there is the
// result. DialogBoxParamW returns -1 when the box cannot be created.
int Win32Dialogs::RunModal(CDialog& dialog) {
    const INT_PTR code = DialogBoxParamW(TemplateModule(), MAKEINTRESOURCEW(dialog.TemplateId()), nullptr,
                                         &DialogProcedure, reinterpret_cast<LPARAM>(&dialog));
    return static_cast<int>(code);
}

// Returns at once, with a zero handle if creation failed. The caller's thread must keep
// dispatching messages for the dialog to work.
WindowHandle Win32Dialogs::CreateModeless(CDialog& dialog) {
    HWND window = CreateDialogParamW(TemplateModule(), MAKEINTRESOURCEW(dialog.TemplateId()), nullptr, &DialogProcedure,
                                     reinterpret_cast<LPARAM>(&dialog));
    return FromWindow(window);
}

// For dialogs started by RunModal only; a modeless one is ended with DestroyWindow.
void Win32Dialogs::EndDialog(WindowHandle dialog, int code) { ::EndDialog(ToWindow(dialog), code); }
void Win32Dialogs::DestroyWindow(WindowHandle window) { ::DestroyWindow(ToWindow(window)); }
void Win32Dialogs::SendClose(WindowHandle window) { SendMessageW(ToWindow(window), WM_CLOSE, 0, 0); }

// Any checked state counts (an indeterminate box too).
bool Win32Dialogs::IsChecked(WindowHandle dialog, int id) {
    return IsDlgButtonChecked(ToWindow(dialog), id) != BST_UNCHECKED;
}

void Win32Dialogs::SetChecked(WindowHandle dialog, int id, bool checked) {
    CheckDlgButton(ToWindow(dialog), id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void Win32Dialogs::AddComboRow(WindowHandle dialog, int id, const std::string& text) {
    // The send returns only after the control has handled the row, so this local outlives the use
    // of its pointer.
    const std::wstring wide = WideFromGbk(text);
    SendDlgItemMessageW(ToWindow(dialog), id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

// Rows count from 0; index -1 clears the selection.
void Win32Dialogs::SelectComboRow(WindowHandle dialog, int id, int index) {
    SendDlgItemMessageW(ToWindow(dialog), id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int Win32Dialogs::ComboSelection(WindowHandle dialog, int id) {
    const LRESULT row = SendDlgItemMessageW(ToWindow(dialog), id, CB_GETCURSEL, 0, 0);
    return row == CB_ERR ? -1 : static_cast<int>(row);
}

std::string Win32Dialogs::ControlText(WindowHandle dialog, int id) {
    HWND control = GetDlgItem(ToWindow(dialog), id);
    if (control == nullptr) return {};
    // One extra character for the terminator GetWindowTextW writes. For "abc" the buffer holds 4,
    // the call returns 3, and the resize below drops the terminator.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    const int length = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return GbkFromWide(text);
}

void Win32Dialogs::SetControlText(WindowHandle dialog, int id, const std::string& text) {
    SetDlgItemTextW(ToWindow(dialog), id, WideFromGbk(text).c_str());
}

int Win32Dialogs::EditLineCount(WindowHandle dialog, int id) {
    return static_cast<int>(SendDlgItemMessageW(ToWindow(dialog), id, EM_GETLINECOUNT, 0, 0));
}

// Positive values scroll towards the end of the text, negative ones towards its start.
void Win32Dialogs::ScrollEdit(WindowHandle dialog, int id, int lines) {
    SendDlgItemMessageW(ToWindow(dialog), id, EM_LINESCROLL, 0, lines);
}

WindowRect Win32Dialogs::GetWindowRect(WindowHandle window) {
    RECT rect{};
    ::GetWindowRect(ToWindow(window), &rect);
    return WindowRect{rect.left, rect.top, rect.right, rect.bottom};
}

void Win32Dialogs::MoveWindow(WindowHandle window, const WindowRect& rect) {
    ::MoveWindow(ToWindow(window), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

// On the work area of the screen: the dialog has no parent.
void Win32Dialogs::CentreWindow(WindowHandle window) {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const WindowRect rect = GetWindowRect(window);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Half the free space goes on each side: a 400 wide window in an area from 0 to 1920 gets left
    // = (1920 - 400) / 2 = 760.
    const int left = area.left + (area.right - area.left - width) / 2;
    const int top = area.top + (area.bottom - area.top - height) / 2;
    SetWindowPos(ToWindow(window), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace zelkar
