#include "driver/host/extension_menu.h"

namespace zelkar {

// The rows' actions and the dialog's functions arrive with the settings and
// modeless dialogs; until then the entries are listed and do nothing.
namespace {
void ZK_CDECL NoAction(ExtensionMenuEntry*) {}
void ZK_CDECL UpdateTestDialog() {}
void ZK_CDECL CloseTestDialog(ExtensionDialog*) {}
}  // namespace

ExtensionMenu::ExtensionMenu() {
    testDialogState.left = testDialogState.top = testDialogState.right = testDialogState.bottom = -1;
    testDialogState.update = UpdateTestDialog;
    testDialogState.close = CloseTestDialog;
    entries[0] = ExtensionMenuEntry{1, "Target Settings", NoAction, 0, 0, nullptr};
    entries[1] = ExtensionMenuEntry{1, "Modeless Dialog", NoAction, 0, 0, &testDialogState};
    entries[2] = ExtensionMenuEntry{-1, nullptr, nullptr, 0, 0, nullptr};
}

void CloseExtensionDialogs(ExtensionMenuEntry* table) {
    for (ExtensionMenuEntry* entry = table; entry->kind != -1; ++entry) {
        ExtensionDialog* dialog = entry->dialog;
        if (dialog != nullptr && dialog->window != 0 && dialog->close != nullptr) dialog->close(dialog);
    }
}

void UpdateExtensionDialogs(ExtensionMenuEntry* table) {
    for (ExtensionMenuEntry* entry = table; entry->kind != -1; ++entry) {
        ExtensionDialog* dialog = entry->dialog;
        if (dialog != nullptr && dialog->update != nullptr) dialog->update();
    }
}

}  // namespace zelkar
