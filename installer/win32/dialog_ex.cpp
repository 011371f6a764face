/*
 * Runs modal dialogs and routes their window messages to virtual handlers. DoModal passes the
 * object to Procedure, which stores it with the window and forwards messages to Handle. DoModal
 * returns only when the dialog ends, so the object outlives its window.
 */
#include "installer/win32/dialog_ex.h"

namespace zelkar::installer {

CWinApp::CWinApp() { m_hInstance = GetModuleHandleW(nullptr); }

INT_PTR CDialogEx::DoModal(HWND parent) {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), parent, &CDialogEx::Procedure,
                           reinterpret_cast<LPARAM>(this));
}

int CDialogEx::ShowMessage(const std::u16string& text, const std::u16string& caption, UINT type) {
    return MessageBoxW(m_hWnd, Wide(text), Wide(caption), type);
}

INT_PTR CALLBACK CDialogEx::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Must come before the lookup below, which would otherwise find no object for this very
        // message.
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<CDialogEx*>(lParam)->m_hWnd = window;
    }
    auto* dialog = reinterpret_cast<CDialogEx*>(GetWindowLongPtrW(window, DWLP_USER));
    // Messages sent before WM_INITDIALOG find no object yet and get the default handling.
    if (dialog == nullptr) return FALSE;
    try {
        return dialog->Handle(message, wParam, lParam);
    } catch (...) {
        return FALSE;  // nothing may cross the window system
    }
}

INT_PTR CDialogEx::Handle(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: return OnInitDialog();
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // A derived dialog is asked first; returning true keeps OK or Cancel from ending the
            // dialog.
            if (OnCommand(id, HIWORD(wParam))) return TRUE;
            if (id == IDOK) OnOK();
            if (id == IDCANCEL) OnCancel();
            return id == IDOK || id == IDCANCEL;
        }
        case WM_SYSCOMMAND: return OnSysCommand(wParam) ? TRUE : FALSE;
        case WM_PAINT: return OnPaint() ? TRUE : FALSE;
        case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
        // The last message a window gets, so the handle is dropped here.
        case WM_NCDESTROY: m_hWnd = nullptr; return FALSE;
        default: return FALSE;
    }
}

}  // namespace zelkar::installer
