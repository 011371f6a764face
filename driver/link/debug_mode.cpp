// The probe's debug mode, entered for a flash download.
#include "driver/link/probe_commands.h"

namespace zelkar {

ProbeResult ProbeCommands::EnterDebugMode() {
    flags_.debugModeEntered = true;  // also without a probe: leaving then has something to undo
    return SendControl(RequestClass::Control, ProbeCommand::DebugMode, DebugEnter);
}

// Left only once the request went out: a leave that failed stays owed, and
// the session end tries it once more.
ProbeResult ProbeCommands::LeaveDebugMode() {
    if (!flags_.debugModeEntered) return ProbeResult::Done;
    const ProbeResult result = SendControl(RequestClass::Control, ProbeCommand::DebugMode, DebugLeave);
    if (result == ProbeResult::Done) flags_.debugModeEntered = false;
    return result;
}

}  // namespace zelkar
