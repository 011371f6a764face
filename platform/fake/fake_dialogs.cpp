/*
 * Simulates dialog windows in memory, so that code can drive a CDialog without a window system.
 * The methods of FakeDialogWindow act as the user and call the dialog's handlers; those of
 * FakeDialogs act as the system and change the stored state without notifying anyone. An open
 * window lives in windows_, and a destroyed one moves to gone_, where its last state can still be
 * read.
 */
#include "platform/fake/fake_dialogs.h"

#include <algorithm>

namespace zelkar {

// Copies the template id, since the dialog may be deleted while this window is kept.
FakeDialogWindow::FakeDialogWindow(CDialog& dialog, WindowHandle handle, bool modal)
    : dialog_(dialog), handle_(handle), templateId_(dialog.TemplateId()), modal_(modal) {}

void FakeDialogWindow::ClickCheckBox(int id) {
    // Flips first, so the handler already reads the new state.
    controls_[id].checked = !controls_[id].checked;
    ClickButton(id);
}

void FakeDialogWindow::ClickButton(int id) {
    if (open_) dialog_.OnCommand(id, kButtonClicked);
}

void FakeDialogWindow::SelectRow(int id, int row) {
    FakeControl& combo = controls_[id];
    // With three rows, 2 is the last valid row and 3 becomes -1. The handler is told either way.
    combo.selection = row >= 0 && row < static_cast<int>(combo.rows.size()) ? row : -1;
    if (open_) dialog_.OnCommand(id, kComboSelectionChanged);
}

void FakeDialogWindow::Type(int id, const std::string& text) { controls_[id].text = text; }

void FakeDialogWindow::CloseBox() {
    if (open_) dialog_.OnClose();
}

void FakeDialogWindow::Activate(int state) {
    if (open_) dialog_.OnActivate(state);
}

// Hides modal windows; Any returns both kinds.
FakeDialogWindow* FakeDialogs::Find(WindowHandle handle) {
    FakeDialogWindow* window = Any(handle);
    return window != nullptr && !window->Modal() ? window : nullptr;
}

FakeDialogWindow* FakeDialogs::Any(WindowHandle handle) {
    const auto found = windows_.find(handle);
    return found != windows_.end() ? found->second.get() : nullptr;
}

// Null means the window is gone. The id is not checked against the template.
FakeControl* FakeDialogs::ControlOf(WindowHandle dialog, int id) {
    FakeDialogWindow* window = Any(dialog);
    return window != nullptr ? &window->controls_[id] : nullptr;
}

int FakeDialogs::RunModal(CDialog& dialog) {
    // onModal plays the user; without it no window is made and nothing is added to shown_.
    if (!onModal) return kDialogNotCreated;
    const WindowHandle handle = nextHandle_++;
    windows_[handle] = std::make_unique<FakeDialogWindow>(dialog, handle, true);
    // Stays valid even if the dialog is destroyed inside onModal, because DestroyWindow moves the
    // window object and does not free it. The second DestroyWindow below then finds no handle and
    // does nothing.
    FakeDialogWindow& window = *windows_[handle];
    shown_.push_back(dialog.TemplateId());
    dialog.Attach(handle);
    dialog.OnInitDialog();
    onModal(window);
    // A callback that returns without ending the dialog counts as a cancel.
    const int code = window.ended_ ? window.endCode_ : kIdCancel;
    DestroyWindow(handle);
    return code;
}

WindowHandle FakeDialogs::CreateModeless(CDialog& dialog) {
    if (refuseModeless) return 0;
    const WindowHandle handle = nextHandle_++;
    windows_[handle] = std::make_unique<FakeDialogWindow>(dialog, handle, false);
    shown_.push_back(dialog.TemplateId());
    dialog.Attach(handle);
    dialog.OnInitDialog();
    return handle;
}

void FakeDialogs::EndDialog(WindowHandle dialog, int code) {
    FakeDialogWindow* window = Any(dialog);
    // A modeless window ignores this, so such a dialog has to call DestroyWindow itself; the
    // default OnCancel would leave it open.
    if (window == nullptr || !window->Modal()) return;
    // Only records the end: the window stays open until onModal returns, and a second call
    // replaces the code.
    window->ended_ = true;
    window->endCode_ = code;
}

void FakeDialogs::DestroyWindow(WindowHandle handle) {
    const auto found = windows_.find(handle);
    if (found == windows_.end()) return;
    std::unique_ptr<FakeDialogWindow> window = std::move(found->second);
    // Taken out of the map before any handler runs, so a nested call for the same handle returns
    // at once.
    windows_.erase(found);
    // From here on the user actions no longer reach dialog_, which may soon be a dead reference.
    window->open_ = false;
    // Fetched before the move below empties window.
    CDialog& dialog = window->dialog_;
    gone_.push_back(std::move(window));
    dialog.Attach(0);
    dialog.PostNcDestroy();  // may delete the dialog
}

void FakeDialogs::SendClose(WindowHandle handle) {
    if (FakeDialogWindow* window = Any(handle)) window->CloseBox();
}

bool FakeDialogs::IsChecked(WindowHandle dialog, int id) {
    FakeControl* control = ControlOf(dialog, id);
    return control != nullptr && control->checked;
}

void FakeDialogs::SetChecked(WindowHandle dialog, int id, bool checked) {
    if (FakeControl* control = ControlOf(dialog, id)) control->checked = checked;
}

void FakeDialogs::AddComboRow(WindowHandle dialog, int id, const std::string& text) {
    if (FakeControl* control = ControlOf(dialog, id)) control->rows.push_back(text);
}

void FakeDialogs::SelectComboRow(WindowHandle dialog, int id, int index) {
    FakeControl* control = ControlOf(dialog, id);
    if (control == nullptr) return;
    // Sends no notification, as a real combo box sends none when a program sets its selection.
    control->selection = index >= 0 && index < static_cast<int>(control->rows.size()) ? index : -1;
}

int FakeDialogs::ComboSelection(WindowHandle dialog, int id) {
    FakeControl* control = ControlOf(dialog, id);
    return control != nullptr ? control->selection : -1;
}

std::string FakeDialogs::ControlText(WindowHandle dialog, int id) {
    FakeControl* control = ControlOf(dialog, id);
    return control != nullptr ? control->text : std::string();
}

void FakeDialogs::SetControlText(WindowHandle dialog, int id, const std::string& text) {
    if (FakeControl* control = ControlOf(dialog, id)) control->text = text;
}

// As an edit box counts them: a text ending in CR LF has an empty last line.
int FakeDialogs::EditLineCount(WindowHandle dialog, int id) {
    FakeControl* control = ControlOf(dialog, id);
    if (control == nullptr) return 0;
    // Each CR LF adds a line to the first: "a\r\nb\r\n" gives 3, and an empty text 1.
    int lines = 1;
    for (std::size_t at = control->text.find("\r\n"); at != std::string::npos;
         at = control->text.find("\r\n", at + 2)) {
        ++lines;
    }
    return lines;
}

void FakeDialogs::ScrollEdit(WindowHandle dialog, int id, int lines) {
    // Adds up over calls without a limit: 5 and then -2 leave 3.
    if (FakeControl* control = ControlOf(dialog, id)) control->scrolledLines += lines;
}

WindowRect FakeDialogs::GetWindowRect(WindowHandle handle) {
    FakeDialogWindow* window = Any(handle);
    return window != nullptr ? window->rect_ : WindowRect{};
}

void FakeDialogs::MoveWindow(WindowHandle handle, const WindowRect& rect) {
    if (FakeDialogWindow* window = Any(handle)) window->rect_ = rect;
}

void FakeDialogs::CentreWindow(WindowHandle handle) {
    FakeDialogWindow* window = Any(handle);
    if (window == nullptr) return;
    // Works from the fixed window size, so a size set earlier through MoveWindow is replaced.
    const int left = (kScreenWidth - kWindowWidth) / 2;
    const int top = (kScreenHeight - kWindowHeight) / 2;
    window->rect_ = WindowRect{left, top, left + kWindowWidth, top + kWindowHeight};
}

}  // namespace zelkar
