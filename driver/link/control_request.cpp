// One request the probe takes without an answer, under the link lock: the
// reset, debug mode, breakpoints and the halt are all sent this way.
#include "driver/link/probe_commands.h"

namespace zelkar {

ProbeResult ProbeCommands::SendControl(RequestClass requestClass, ProbeCommand command, std::uint16_t parameter) {
    LinkGuard guard(link_);
    if (!guard.Held()) return ProbeResult::NoLock;
    if (!link_.DeviceOpen()) return ProbeResult::NoDevice;
    return link_.sendRequest(requestClass, command, parameter, 0) ? ProbeResult::Done : ProbeResult::NotWritten;
}

}  // namespace zelkar
