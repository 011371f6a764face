/*
 * Routes the OK and Cancel clicks to their handlers and keeps track of the module's application
 * object.
 */
#include "platform/dialog.h"

#include <atomic>

namespace zelkar {

namespace {
std::atomic<CWinApp*> currentApp{nullptr};
}  // namespace

void CDialog::OnCommand(int id, int notification) {
    if (notification != kButtonClicked) return;
    if (id == kIdOk) OnOK();
    if (id == kIdCancel) OnCancel();
}

CWinApp::CWinApp() { currentApp = this; }

CWinApp::~CWinApp() {
    CWinApp* self = this;
    // Clears the pointer only while it still names this object, so a newer one stays registered.
    currentApp.compare_exchange_strong(self, nullptr);
}

CWinApp* CurrentApp() { return currentApp; }

}  // namespace zelkar
