// The driver's extension menu as the IDE sees it: a table of entries ending
// with kind -1, and the record of the one modeless dialog.
#pragma once

#include <zelkar/ide_records.h>

namespace zelkar {

struct ExtensionMenu {
    ExtensionMenu();
    ExtensionDialog testDialogState{};
    ExtensionMenuEntry entries[3]{};
};

// Walk a table up to its kind -1 entry.
void CloseExtensionDialogs(ExtensionMenuEntry* table);
void UpdateExtensionDialogs(ExtensionMenuEntry* table);

}  // namespace zelkar
