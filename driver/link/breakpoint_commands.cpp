// The probe's hardware breakpoints. The count changes before the request is
// sent and is not undone when the request fails. Each request holds the
// link lock: a stop's thread may be reading meanwhile.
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
    ++hwBreakpointCount;
    host_.Print("totalBp: %d\n", hwBreakpointCount);
    return SendControl(RequestClass::Breakpoint, ProbeCommand::SetBreakpoint,
                       static_cast<std::uint16_t>(record.address & 0xFFFF));
}

ProbeResult ProbeCommands::ClearHwBreakpoint(const BreakpointRecord& record) {
    if (hwBreakpointCount > 0) --hwBreakpointCount;
    host_.Print("totalBp: %d\n", hwBreakpointCount);
    return SendControl(RequestClass::Breakpoint, ProbeCommand::ClearBreakpoint,
                       static_cast<std::uint16_t>(record.address & 0xFFFF));
}

}  // namespace zelkar
