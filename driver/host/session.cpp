// Session start (items 0x0100-0x01FF), reset (0x040D) and end (0x040C).
#include "driver/host/driver.h"

namespace zelkar {

namespace {
const char kUnassembleAtPc[] = "U $\n";
}  // namespace

std::uint32_t Driver::StartSession() {
    featureBits &= ~0x7Fu;
    flags.sessionClosed = false;
    flags.debugModeEntered = false;
    shadow.MapDefaultMemory();
    const int result = probe.InitTarget();
    if (result == 0) {
        SetCallbackDriver(this);  // the register window calls back without context
        RegisterWindowDescriptor descriptor = registerWindow.Descriptor();
        CallHost(kCallbackRegisterWindow, &descriptor);
        CallHost(kCallbackCommandLine, const_cast<char*>(kUnassembleAtPc));
    }
    history.historyCount = 0;
    return static_cast<std::uint32_t>(result);
}

void Driver::EndSession() {
    probe.LeaveDebugMode();  // only if a download left it entered
    flags.sessionClosed = true;
    CloseExtensionDialogs();
    Teardown();
    if (host.hostOptionsBlock != nullptr) {
        FormatOptionString(options, reinterpret_cast<char*>(host.hostOptionsBlock + kOptionStringOffset));
    }
    // AG_Init's closing check now runs NotifySessionEnd.
}

void Driver::ResetTargetItem() {
    if (flags.sessionClosed) return;  // the closing check tells the host
    if (host.hostWindow == 0) return;
    probe.ResetTarget();  // without the lock; a failed write is ignored
    CallHost(kCallbackCommandLine, const_cast<char*>(kUnassembleAtPc));
    history.historyCount = 0;
}

// Releases what a session holds; safe to repeat.
void Driver::Teardown() {
    shadow.FreeShadow();
    link.closeHidDevice();
    link.CloseLinkMutex();
}

void Driver::NotifySessionEnd() {
    Teardown();
    platform_.postMessage(host.hostWindow, host.hostMessage, kMessageSessionEnded, 0);
}

}  // namespace zelkar
