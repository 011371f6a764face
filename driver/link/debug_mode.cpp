// The probe's debug mode, entered for a flash download.
#include "driver/link/probe_commands.h"

namespace zelkar {

ProbeResult ProbeCommands::EnterDebugMode() {
    flags_.debugModeEntered = true;  // also without a probe: leaving then has something to undo
    return SendControl(RequestClass::Control, ProbeCommand::DebugMode, DebugEnter);
}

ProbeResult ProbeCommands::LeaveDebugMode() {
    if (!flags_.debugModeEntered) return ProbeResult::Done;
    flags_.debugModeEntered = false;
    return SendControl(RequestClass::Control, ProbeCommand::DebugMode, DebugLeave);
}

}  // namespace zelkar
