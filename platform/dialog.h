// Dialogs through the platform seam. The driver's dialog classes derive from
// CDialog and only move values between controls and the driver's data; the
// platform's DialogSystem creates the windows from the library's templates
// and routes their messages back to the CDialog object. No Windows header
// here: ids and notification codes are the Windows values.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace zelkar {

// End codes and notifications the dialogs use (the Windows values).
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kDialogNotCreated = -1;
constexpr int kButtonClicked = 0;          // BN_CLICKED
constexpr int kComboSelectionChanged = 1;  // CBN_SELCHANGE
constexpr int kActivateInactive = 0;       // WA_INACTIVE; 1 and 2 are active

struct WindowRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const WindowRect&) const = default;
};

class CDialog;

// The window system's half. Texts are the driver's 8-bit texts (Chinese in
// code page 936); a platform with wide windows converts them.
class DialogSystem {
public:
    virtual ~DialogSystem() = default;

    // Shows the dialog modally and returns its end code, or
    // kDialogNotCreated when the window cannot be made.
    virtual int RunModal(CDialog& dialog) = 0;
    // Makes a modeless dialog with no parent: its window, or 0.
    virtual WindowHandle CreateModeless(CDialog& dialog) = 0;

    virtual void EndDialog(WindowHandle dialog, int code) = 0;
    virtual void DestroyWindow(WindowHandle window) = 0;
    // WM_CLOSE, sent: returns after the window has handled it.
    virtual void SendClose(WindowHandle window) = 0;

    virtual bool IsChecked(WindowHandle dialog, int id) = 0;
    virtual void SetChecked(WindowHandle dialog, int id, bool checked) = 0;
    virtual void AddComboRow(WindowHandle dialog, int id, const std::string& text) = 0;
    // -1 (or any index past the rows) leaves no row selected.
    virtual void SelectComboRow(WindowHandle dialog, int id, int index) = 0;
    virtual int ComboSelection(WindowHandle dialog, int id) = 0;  // -1: none
    virtual std::string ControlText(WindowHandle dialog, int id) = 0;
    virtual void SetControlText(WindowHandle dialog, int id, const std::string& text) = 0;
    virtual int EditLineCount(WindowHandle dialog, int id) = 0;
    virtual void ScrollEdit(WindowHandle dialog, int id, int lines) = 0;

    virtual WindowRect GetWindowRect(WindowHandle window) = 0;
    virtual void MoveWindow(WindowHandle window, const WindowRect& rect) = 0;
    virtual void CentreWindow(WindowHandle window) = 0;
};

// A platform without windows: no dialog can be made.
class NoDialogs final : public DialogSystem {
public:
    int RunModal(CDialog&) override { return kDialogNotCreated; }
    WindowHandle CreateModeless(CDialog&) override { return 0; }
    void EndDialog(WindowHandle, int) override {}
    void DestroyWindow(WindowHandle) override {}
    void SendClose(WindowHandle) override {}
    bool IsChecked(WindowHandle, int) override { return false; }
    void SetChecked(WindowHandle, int, bool) override {}
    void AddComboRow(WindowHandle, int, const std::string&) override {}
    void SelectComboRow(WindowHandle, int, int) override {}
    int ComboSelection(WindowHandle, int) override { return -1; }
    std::string ControlText(WindowHandle, int) override { return {}; }
    void SetControlText(WindowHandle, int, const std::string&) override {}
    int EditLineCount(WindowHandle, int) override { return 0; }
    void ScrollEdit(WindowHandle, int, int) override {}
    WindowRect GetWindowRect(WindowHandle) override { return {}; }
    void MoveWindow(WindowHandle, const WindowRect&) override {}
    void CentreWindow(WindowHandle) override {}
};

// A dialog of the driver: its template, its window while open, and the
// handlers the window's messages reach. The defaults are the usual dialog
// behaviour: OK and Cancel end a modal dialog with 1 and 2, closing the
// window is Cancel.
class CDialog {
public:
    CDialog(DialogSystem& system, int templateId) : system_(system), templateId_(templateId) {}
    virtual ~CDialog() = default;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    int TemplateId() const { return templateId_; }
    WindowHandle Window() const { return window_; }

    int DoModal() { return system_.RunModal(*this); }
    bool Create() { return system_.CreateModeless(*this) != 0; }

    // --- Called by the dialog system --------------------------------------
    void Attach(WindowHandle window) { window_ = window; }
    virtual bool OnInitDialog() { return true; }
    virtual void OnCommand(int id, int notification);
    virtual void OnOK() { EndDialog(kIdOk); }
    virtual void OnCancel() { EndDialog(kIdCancel); }
    virtual void OnClose() { OnCancel(); }
    virtual void OnActivate(int /*state*/) {}
    // After the window is gone (WM_NCDESTROY); a self-owned dialog deletes
    // itself here and nowhere else.
    virtual void PostNcDestroy() {}

protected:
    DialogSystem& Dialogs() { return system_; }
    void EndDialog(int code) { system_.EndDialog(window_, code); }
    void DestroyWindow() { system_.DestroyWindow(window_); }
    bool IsDlgButtonChecked(int id) { return system_.IsChecked(window_, id); }
    void CheckDlgButton(int id, bool checked) { system_.SetChecked(window_, id, checked); }
    std::string GetDlgItemText(int id) { return system_.ControlText(window_, id); }
    void SetDlgItemText(int id, const std::string& text) { system_.SetControlText(window_, id, text); }

private:
    DialogSystem& system_;
    int templateId_;
    WindowHandle window_ = 0;
};

// The library's application object: one per module, made before any dialog.
// The Windows dialog system takes the dialog templates from the module that
// holds it.
class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
};

// The module's application object, or null before it is made.
CWinApp* CurrentApp();

}  // namespace zelkar
