// The probe's hardware breakpoints. The count changes before the request is
// sent and is not undone when the request fails. Each request holds the
// link lock: a stop's thread may be reading meanwhile.
#include "driver/host/driver.h"
#include "driver/host/gbk_texts.h"

namespace zelkar {

namespace {
constexpr std::int32_t kHwBreakpointLimit = 5;
}  // namespace

int ProbeCommands::SetHwBreakpoint(const BreakpointRecord& record) {
    if (hwBreakpointCount >= kHwBreakpointLimit) {
        driver_.HostOutput("%s", texts::kTooManyHwBreakpoints);
        return 0;
    }
    ++hwBreakpointCount;
    driver_.HostOutput("totalBp: %d\n", hwBreakpointCount);
    ProbeLink& link = driver_.link;
    LinkGuard guard(link);
    if (!guard.Held() || !link.DeviceOpen()) return 0;
    return link.sendRequest(RequestClass::Breakpoint, ProbeCommand::SetBreakpoint,
                            static_cast<std::uint16_t>(record.address & 0xFFFF), 0)
               ? 1
               : 0;
}

int ProbeCommands::ClearHwBreakpoint(const BreakpointRecord& record) {
    if (hwBreakpointCount > 0) --hwBreakpointCount;
    driver_.HostOutput("totalBp: %d\n", hwBreakpointCount);
    ProbeLink& link = driver_.link;
    LinkGuard guard(link);
    if (!guard.Held() || !link.DeviceOpen()) return 0;
    return link.sendRequest(RequestClass::Breakpoint, ProbeCommand::ClearBreakpoint,
                            static_cast<std::uint16_t>(record.address & 0xFFFF), 0)
               ? 1
               : 0;
}

}  // namespace zelkar
