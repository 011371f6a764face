// The probe's debug mode, entered for a flash download.
#include "driver/host/driver.h"

namespace zelkar {

int ProbeCommands::EnterDebugMode() {
    driver_.flags.debugModeEntered = true;  // also without a probe: leaving then has something to undo
    ProbeLink& link = driver_.link;
    LinkGuard guard(link);
    if (!guard.Held() || !link.DeviceOpen()) return 1;
    return link.sendRequest(RequestClass::Control, ProbeCommand::DebugMode, DebugEnter, 0) ? 0 : 1;
}

int ProbeCommands::LeaveDebugMode() {
    if (!driver_.flags.debugModeEntered) return 0;
    driver_.flags.debugModeEntered = false;
    ProbeLink& link = driver_.link;
    LinkGuard guard(link);
    if (!guard.Held() || !link.DeviceOpen()) return 1;
    return link.sendRequest(RequestClass::Control, ProbeCommand::DebugMode, DebugLeave, 0) ? 0 : 1;
}

}  // namespace zelkar
