// The installer's dialog base on the Win32 API: a modal dialog from a
// template of the program, `this` kept in DWLP_USER, the messages the
// installer handles routed to virtual handlers. OK and Cancel (Enter, Esc,
// the close box) end the dialog.
#pragma once

#include <windows.h>

#include <string>

namespace zelkar::installer {

class CDialogEx {
public:
    explicit CDialogEx(int templateId) : templateId_(templateId) {}
    virtual ~CDialogEx() = default;
    CDialogEx(const CDialogEx&) = delete;
    CDialogEx& operator=(const CDialogEx&) = delete;

    INT_PTR DoModal(HWND parent = nullptr);
    HWND m_hWnd = nullptr;

protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(m_hWnd, IDOK); }
    virtual void OnCancel() { EndDialog(m_hWnd, IDCANCEL); }
    // True when the command was handled.
    virtual bool OnCommand(int /*id*/, int /*notification*/) { return false; }
    virtual bool OnSysCommand(WPARAM /*command*/) { return false; }
    // True when the dialog painted itself.
    virtual bool OnPaint() { return false; }
    virtual HICON OnQueryDragIcon() { return nullptr; }

    int ShowMessage(const std::u16string& text, const std::u16string& caption, UINT type);

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);

    int templateId_;
};

// The program's application object: InitInstance runs the program.
class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp() = default;
    virtual BOOL InitInstance() = 0;
    HINSTANCE m_hInstance = nullptr;
};

inline const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

}  // namespace zelkar::installer
