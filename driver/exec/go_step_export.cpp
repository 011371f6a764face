// AG_GoStep: stop, step, go until an address, go, and a plain refresh.
#include "driver/host/driver.h"
#include "driver/host/guards.h"

namespace zelkar {

void Driver::WritePcToHost() {
    std::lock_guard lock(targetStateMutex_);
    if (host.hostPcCell != nullptr) *host.hostPcCell = registers.cache.pc;  // skipped when never handed over
}

std::uint32_t Driver::AG_GoStep(std::uint32_t code, std::uint32_t count, void* request) {
    if (RefusedBySession(*this)) return 0;
    std::uint32_t result = 0;
    const std::uint32_t action = CodeOf(code);
    if (action == kGoStepStep || action == kGoStepGoUntil || action == kGoStepGo) run.BeginRun();
    switch (action) {
        case kGoStepStop: result = run.Stop() ? 1 : 0; break;
        case kGoStepStep: run.Step(count); break;
        case kGoStepGoUntil:
        case kGoStepGo:
            run.Go(action == kGoStepGo || request == nullptr
                       ? kNoGoUntil
                       : static_cast<TargetAddress>(static_cast<AddressRecord*>(request)->address));
            break;
        default:
            registers.ReadAll();
            WritePcToHost();
            return 0;
    }
    // A stop's thread and the go's thread both end here; a stop that met a
    // run leaves the refresh to the run's own end. The run counts as in
    // progress until its last exchange: a session end waits for that.
    std::lock_guard lock(targetStateMutex_);
    history.historyCount = 0;
    const bool ownRun = action != kGoStepStop;
    if (flags.sessionClosed) {
        NotifySessionEnd();
    } else if (ownRun || !flags.runInProgress) {
        registers.Refresh();
        WritePcToHost();
    }
    if (ownRun) run.EndRun();
    return result;
}

}  // namespace zelkar
