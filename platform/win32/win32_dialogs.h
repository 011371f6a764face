// The driver's dialogs as Windows dialog boxes: templates from the module
// that holds the application object, `this` handed over at WM_INITDIALOG
// and kept in DWLP_USER, every later message routed to the CDialog object.
// Texts go through the wide API (GBK converted both ways).
#pragma once

#include "platform/dialog.h"

namespace zelkar {

class Win32Dialogs final : public DialogSystem {
public:
    int RunModal(CDialog& dialog) override;
    WindowHandle CreateModeless(CDialog& dialog) override;
    void EndDialog(WindowHandle dialog, int code) override;
    void DestroyWindow(WindowHandle window) override;
    void SendClose(WindowHandle window) override;
    bool IsChecked(WindowHandle dialog, int id) override;
    void SetChecked(WindowHandle dialog, int id, bool checked) override;
    void AddComboRow(WindowHandle dialog, int id, const std::string& text) override;
    void SelectComboRow(WindowHandle dialog, int id, int index) override;
    int ComboSelection(WindowHandle dialog, int id) override;
    std::string ControlText(WindowHandle dialog, int id) override;
    void SetControlText(WindowHandle dialog, int id, const std::string& text) override;
    int EditLineCount(WindowHandle dialog, int id) override;
    void ScrollEdit(WindowHandle dialog, int id, int lines) override;
    WindowRect GetWindowRect(WindowHandle window) override;
    void MoveWindow(WindowHandle window, const WindowRect& rect) override;
    void CentreWindow(WindowHandle window) override;
};

}  // namespace zelkar
