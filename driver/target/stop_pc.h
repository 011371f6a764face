// The PC the run loop weighs against the breakpoints after a step or go.
#pragma once

#include <zelkar/ide_records.h>
#include "driver/link/probe_result.h"

namespace zelkar {

// A read that failed gives what the loop has always weighed: 0 without the
// lock, CODE 0000h without an answer, else the PC of the last register
// refresh.
constexpr TargetAddress PcToWeigh(ProbeResult read, TargetAddress pc, TargetAddress lastRefreshed) {
    switch (read) {
        case ProbeResult::Done: return pc;
        case ProbeResult::NoLock: return 0;
        case ProbeResult::NotAnswered: return SpaceAddress(kSpaceCode, 0);
        default: return SpaceAddress(kSpaceCode, lastRefreshed & 0xFFFF);
    }
}

}  // namespace zelkar
