// The extension menu's modeless dialog (template 5001), a placeholder
// without functions: it opens centred the first time and where it was
// closed after that, and tells the IDE while it is the active window.
#pragma once

#include <zelkar/ide_records.h>
#include "platform/dialog.h"

namespace zelkar {

class Driver;

// Made on the heap by ToggleTestDialog; deletes itself once its window is
// destroyed.
class CTestDlg final : public CDialog {
public:
    CTestDlg(Driver& driver, ExtensionMenuEntry* entry);
    bool OnInitDialog() override;
    void OnClose() override;
    void OnActivate(int state) override;
    void PostNcDestroy() override;
    void OnOK() override {}  // no buttons: Enter does not end it
    void OnCancel() override {}

private:
    Driver& driver_;
    ExtensionMenuEntry* entry_;
};

// The menu row's action: opens the dialog, or closes it when open.
void ToggleTestDialog(Driver& driver, ExtensionMenuEntry* entry);
// The dialog record's close function: closes the open dialog, if any.
void CloseTestDialog(Driver& driver, ExtensionDialog* record);

}  // namespace zelkar
