// Session start (items 0x0100-0x01FF), reset (0x040D) and end (0x040C).
#include "driver/host/driver.h"

namespace zelkar {

namespace {
const char kUnassembleAtPc[] = "U $\n";
}  // namespace

// Connecting to the probe, the memory map and the register window arrive with
// the probe link and target model; until then a session starts unconnected
// and answers 1, as a start without a probe does.
std::uint32_t Driver::StartSession() {
    featureBits &= ~0x7Fu;
    flags.sessionClosed = false;
    flags.debugModeEntered = false;
    const std::uint32_t connected = 1;
    history.historyCount = 0;
    return connected;
}

void Driver::EndSession() {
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
    CallHost(kCallbackCommandLine, const_cast<char*>(kUnassembleAtPc));
    history.historyCount = 0;
}

// Releases what a session holds; safe to repeat.
void Driver::Teardown() {}

void Driver::NotifySessionEnd() {
    Teardown();
    platform_.postMessage(host.hostWindow, host.hostMessage, kMessageSessionEnded, 0);
}

}  // namespace zelkar
