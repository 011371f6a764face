#include "driver/host/driver.h"

#include "driver/config/test_dialog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace zelkar {
namespace {
std::atomic<Driver*> callbackDriver{nullptr};
}  // namespace

void SetCallbackDriver(Driver* driver) { callbackDriver = driver; }
Driver* CallbackDriver() { return callbackDriver; }

Driver::Driver(Platform& platform) : link(platform), probe(*this), flash(*this), platform_(platform) {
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

void Driver::HostOutput(const char* format, ...) {
    char text[2048];  // the host takes at most 2047 characters
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    const std::uintptr_t kind = flags.debugModeEntered ? kMessageOutputDebugMode : kMessageOutput;
    platform_.sendMessage(host.hostWindow, host.hostMessage, kind, reinterpret_cast<std::intptr_t>(text));
}

std::intptr_t Driver::CallHost(std::uint32_t code, void* pointer) {
    return host.hostCallback != nullptr ? host.hostCallback(code, pointer) : 0;
}

void Driver::ClosingCheck() {
    if (flags.sessionClosed) NotifySessionEnd();
}

void Driver::CloseExtensionDialogs() { zelkar::CloseExtensionDialogs(extensionMenu.entries); }
void Driver::UpdateExtensionDialogs() { zelkar::UpdateExtensionDialogs(extensionMenu.entries); }

}  // namespace zelkar
