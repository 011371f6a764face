// Session start (kInitGroupSession), reset (kInitResetTarget) and end
// (kInitEndSession).
#include "driver/host/driver.h"
#include "driver/host/guards.h"

namespace zelkar {

namespace {
const char kUnassembleAtPc[] = "U $\n";
}  // namespace

std::uint32_t Driver::StartSession() {
    featureBits &= ~kAllFeatureBits;
    flags.sessionClosed = false;
    flags.debugModeEntered = false;
    // Nothing of an earlier session's run state: no breakpoints counted or
    // pushed, no stop pending, the PC and registers still to be read.
    breaks = BreakpointState{};
    probe.hwBreakpointCount = 0;
    flags.stopRequested = false;
    registers.MarkStopPcStale();
    cannotWrite.NewSession();
    shadow.MapDefaultMemory();
    const std::uint32_t result = StatusWord(probe.InitTarget());
    if (result == 0) {
        SetCallbackDriver(this);  // the register window calls back without context
        RegisterWindowDescriptor descriptor = registerWindow.Descriptor();
        hostChannel.CallHost(kCallbackRegisterWindow, &descriptor);
        hostChannel.CallHost(kCallbackCommandLine, const_cast<char*>(kUnassembleAtPc));
    }
    history.historyCount = 0;
    return result;
}

void Driver::EndSession() {
    flags.sessionClosed = true;
    // A go on another thread still uses the map, the lock and the device:
    // it is stopped and has left before anything is freed.
    run.StopAndWait();
    probe.LeaveDebugMode();  // only if a download left it entered
    if (breaks.breaksOnProbe || breaks.pushedCount != 0) breakpoints.Sync(SyncDirection::Remove, kNoGoUntil);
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
    probe.ResetTarget();  // a failed write is ignored
    // The target starts over: the PC of the last stop is out of date.
    registers.MarkStopPcStale();
    hostChannel.CallHost(kCallbackCommandLine, const_cast<char*>(kUnassembleAtPc));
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
