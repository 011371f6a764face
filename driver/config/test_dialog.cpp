/*
 * Opens and closes a modeless dialog and keeps its place between openings in the menu entry's
 * dialog record. ToggleTestDialog creates the object and records its window; a later toggle or
 * CloseTestDialog sends that window a close. OnClose then saves the rectangle and destroys the
 * window, and PostNcDestroy frees the object.
 */
#include "driver/config/test_dialog.h"

#include <new>

#include "driver/config/dialog_ids.h"
#include "driver/host/driver.h"

namespace zelkar {

CTestDlg::CTestDlg(Driver& driver, ExtensionMenuEntry* entry)
    : CDialog(driver.platform().dialogs(), IDD_MODELESS), driver_(driver), entry_(entry) {}

bool CTestDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const ExtensionDialog& state = *entry_->dialog;
    // A left edge of -1 stands for no saved place.
    if (state.left == -1) {
        Dialogs().CentreWindow(Window());
    } else {
        Dialogs().MoveWindow(Window(), WindowRect{state.left, state.top, state.right, state.bottom});
    }
    return true;
}

// Remembers where the window was, then goes; the record's first word stays.
void CTestDlg::OnClose() {
    ExtensionDialog& state = *entry_->dialog;
    const WindowRect rect = Dialogs().GetWindowRect(Window());
    state.left = rect.left;
    state.top = rect.top;
    state.right = rect.right;
    state.bottom = rect.bottom;
    // With 0 here the next ToggleTestDialog opens a dialog instead of closing one.
    state.window = 0;
    DestroyWindow();
}

void CTestDlg::OnActivate(int state) {
    if (driver_.host.activeDialogCell == nullptr) return;  // the IDE gave no cell
    *driver_.host.activeDialogCell = state == kActivateInactive ? 0 : Window();
}

void CTestDlg::PostNcDestroy() {
    // Closed by its close box: nothing may keep pointing at it.
    if (driver_.activeTestDialog == this) driver_.activeTestDialog = nullptr;
    // Must stay last: no member may be touched after it.
    delete this;
}

namespace {
void CloseActive(Driver& driver, ExtensionDialog* record) {
    CTestDlg* dialog = driver.activeTestDialog;
    if (dialog == nullptr) return;
    // Closing ends in the dialog deleting itself, so the pointer is not used after this call.
    driver.platform().dialogs().SendClose(dialog->Window());
    driver.activeTestDialog = nullptr;
    record->first = 0;
    record->window = 0;
}
}  // namespace

void ToggleTestDialog(Driver& driver, ExtensionMenuEntry* entry) {
    ExtensionDialog* record = entry->dialog;
    if (record->window != 0) {
        CloseActive(driver, record);
        return;
    }
    auto* dialog = new (std::nothrow) CTestDlg(driver, entry);
    if (dialog == nullptr) return;
    if (!dialog->Create()) {
        delete dialog;  // no window: the row can be picked again
        return;
    }
    // Set only after Create succeeded, so a dialog without a window is never listed.
    driver.activeTestDialog = dialog;
    record->window = dialog->Window();
}

void CloseTestDialog(Driver& driver, ExtensionDialog* record) { CloseActive(driver, record); }

}  // namespace zelkar
