// Dialogs for tests: windows kept in memory, worked by the test as a user
// would (click, pick a row, type, close, activate, move). A modal dialog is
// handed to the test's script once it is initialised; without a script no
// modal dialog can be made, as on a platform without windows.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace zelkar {

struct FakeControl {
    std::string text;
    bool checked = false;
    std::vector<std::string> rows;
    int selection = -1;
    int scrolledLines = 0;
};

class FakeDialogWindow {
public:
    FakeDialogWindow(CDialog& dialog, WindowHandle handle, bool modal);

    WindowHandle Handle() const { return handle_; }
    int TemplateId() const { return templateId_; }
    bool Modal() const { return modal_; }
    bool Ended() const { return ended_; }
    bool Open() const { return open_; }
    const WindowRect& Rect() const { return rect_; }

    FakeControl& Control(int id) { return controls_[id]; }
    const std::string& Text(int id) { return controls_[id].text; }
    bool Checked(int id) { return controls_[id].checked; }

    // --- What a user does ---------------------------------------------------
    void ClickCheckBox(int id);  // the box toggles, then the click is told
    void ClickButton(int id);
    void SelectRow(int id, int row);
    void Type(int id, const std::string& text);
    void CloseBox();  // the window's close box: WM_CLOSE
    void Activate(int state);
    void MoveTo(const WindowRect& rect) { rect_ = rect; }

private:
    friend class FakeDialogs;
    CDialog& dialog_;
    WindowHandle handle_;
    int templateId_;
    bool modal_;
    bool ended_ = false;
    bool open_ = true;
    int endCode_ = 0;
    WindowRect rect_{};
    std::map<int, FakeControl> controls_;
};

class FakeDialogs final : public DialogSystem {
public:
    // The screen the fake windows are centred on, and their size.
    static constexpr int kScreenWidth = 1024, kScreenHeight = 768;
    static constexpr int kWindowWidth = 280, kWindowHeight = 160;

    // Works a modal dialog after its initialisation; a dialog the script
    // leaves running ends with Cancel.
    std::function<void(FakeDialogWindow&)> onModal;
    // Modeless windows cannot be made while set.
    bool refuseModeless = false;

    // The open modeless window with this handle, or null.
    FakeDialogWindow* Find(WindowHandle handle);
    // Every template shown, in order.
    const std::vector<int>& Shown() const { return shown_; }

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

private:
    FakeDialogWindow* Any(WindowHandle handle);  // open modal or modeless
    FakeControl* ControlOf(WindowHandle dialog, int id);

    WindowHandle nextHandle_ = 0x5000;
    std::map<WindowHandle, std::unique_ptr<FakeDialogWindow>> windows_;
    // Destroyed windows stay until the end: a handler may still be running
    // on one when it goes.
    std::vector<std::unique_ptr<FakeDialogWindow>> gone_;
    std::vector<int> shown_;
};

}  // namespace zelkar
