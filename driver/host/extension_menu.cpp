/*
 * Builds the menu table the host reads, together with the record of its modeless dialog, and walks
 * such a table to close or refresh dialogs. The menu actions and the dialog's close function find
 * their driver through CallbackDriver and do nothing when there is none. Both walks take no length
 * and stop only at the end entry, so a table must have one.
 */
#include "driver/host/extension_menu.h"

#include "driver/config/test_dialog.h"
#include "driver/host/driver.h"

namespace zelkar {

// The IDE calls these without context: they act on the driver that handed
// the menu over.
namespace {
void ZK_CDECL OnTargetSettingsMenu(ExtensionMenuEntry*) {
    if (Driver* driver = CallbackDriver()) driver->OnTargetSettingsMenu();
}
void ZK_CDECL ToggleTestDialog(ExtensionMenuEntry* entry) {
    if (Driver* driver = CallbackDriver()) zelkar::ToggleTestDialog(*driver, entry);
}
void ZK_CDECL UpdateTestDialog() {}  // the placeholder shows nothing to refresh
void ZK_CDECL CloseTestDialog(ExtensionDialog* record) {
    if (Driver* driver = CallbackDriver()) zelkar::CloseTestDialog(*driver, record);
}
}  // namespace

ExtensionMenu::ExtensionMenu() {
    testDialogState.left = testDialogState.top = testDialogState.right = testDialogState.bottom = -1;
    testDialogState.update = UpdateTestDialog;
    testDialogState.close = CloseTestDialog;
    entries[0] = ExtensionMenuEntry{kMenuEntryItem, "Target Settings", OnTargetSettingsMenu, 0, 0, nullptr};
    // The entry points at this object's own testDialogState, so a copied ExtensionMenu would still
    // refer to the dialog record of the original.
    entries[1] = ExtensionMenuEntry{kMenuEntryItem, "Modeless Dialog", ToggleTestDialog, 0, 0, &testDialogState};
    entries[2] = ExtensionMenuEntry{kMenuEntryEnd, nullptr, nullptr, 0, 0, nullptr};
}

void CloseExtensionDialogs(ExtensionMenuEntry* table) {
    for (ExtensionMenuEntry* entry = table; entry->kind != kMenuEntryEnd; ++entry) {
        ExtensionDialog* dialog = entry->dialog;
        // A record whose window is 0 is skipped here, whereas the update walk below calls update
        // whatever the window holds.
        if (dialog != nullptr && dialog->window != 0 && dialog->close != nullptr) dialog->close(dialog);
    }
}

void UpdateExtensionDialogs(ExtensionMenuEntry* table) {
    for (ExtensionMenuEntry* entry = table; entry->kind != kMenuEntryEnd; ++entry) {
        ExtensionDialog* dialog = entry->dialog;
        if (dialog != nullptr && dialog->update != nullptr) dialog->update();
    }
}

}  // namespace zelkar
