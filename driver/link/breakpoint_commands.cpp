// The probe's hardware breakpoints. The count follows what the probe took:
// a request that did not go out changes nothing on the probe, so it changes
// nothing in the count. Each request holds the link lock: a stop's thread
// may be reading meanwhile.
#include "driver/link/gbk_texts.h"
#include "driver/link/probe_commands.h"

namespace zelkar {

namespace {
constexpr std::int32_t kHwBreakpointLimit = 5;
}  // namespace

ProbeResult ProbeCommands::SetHwBreakpoint(const BreakpointRecord& record) {
    if (hwBreakpointCount >= kHwBreakpointLimit) {
        host_.Print("%s", texts::kTooManyHwBreakpoints);
        return ProbeResult::Refused;
    }
    const ProbeResult result = SendControl(RequestClass::Breakpoint, ProbeCommand::SetBreakpoint,
                                           static_cast<std::uint16_t>(record.address & 0xFFFF));
    if (result == ProbeResult::Done) ++hwBreakpointCount;
    host_.Print("totalBp: %d\n", hwBreakpointCount);
    return result;
}

ProbeResult ProbeCommands::ClearHwBreakpoint(const BreakpointRecord& record) {
    const ProbeResult result = SendControl(RequestClass::Breakpoint, ProbeCommand::ClearBreakpoint,
                                           static_cast<std::uint16_t>(record.address & 0xFFFF));
    if (result == ProbeResult::Done && hwBreakpointCount > 0) --hwBreakpointCount;
    host_.Print("totalBp: %d\n", hwBreakpointCount);
    return result;
}

}  // namespace zelkar
