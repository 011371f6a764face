/*
 * Builds and tears down the driver and keeps the one pointer through which host callbacks without
 * context find it. The constructor claims that pointer only when it is free, the destructor clears
 * it only when it still names this object, and SetCallbackDriver replaces it unconditionally.
 */
#include "driver/host/driver.h"

#include "driver/config/test_dialog.h"

#include <atomic>

namespace zelkar {
namespace {
std::atomic<Driver*> callbackDriver{nullptr};
}  // namespace

void SetCallbackDriver(Driver* driver) { callbackDriver = driver; }
Driver* CallbackDriver() { return callbackDriver; }

// Members are built in the order the class declares them, which puts platform_ last, so the
// channel and the link must take the platform from the parameter.
Driver::Driver(Platform& platform)
    : hostChannel(platform, host, flags),
      link(platform),
      probe(link, flags, hostChannel, codeImage),
      flash(probe, hostChannel, codeImage, options),
      platform_(platform) {
    Driver* none = nullptr;
    callbackDriver.compare_exchange_strong(none, this);
}

Driver::~Driver() {
    // A dialog left open would outlive the driver it writes to.
    if (activeTestDialog != nullptr) CloseTestDialog(*this, &extensionMenu.testDialogState);
    Teardown();
    Driver* self = this;
    callbackDriver.compare_exchange_strong(self, nullptr);
}

void Driver::ClosingCheck() {
    if (flags.sessionClosed) NotifySessionEnd();
}

void Driver::CloseExtensionDialogs() { zelkar::CloseExtensionDialogs(extensionMenu.entries); }
void Driver::UpdateExtensionDialogs() { zelkar::UpdateExtensionDialogs(extensionMenu.entries); }

}  // namespace zelkar
