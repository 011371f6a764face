#include "driver/target/target_registers.h"

#include <cstring>

#include "driver/target/stop_pc.h"

namespace zelkar {

void TargetRegisters::ReadAll() {
    if (runInProgress_) return;
    Refresh();
}

// A PC that cannot be read keeps its last value (and its CODE space bits)
// and is read again before the next go relies on it.
void TargetRegisters::Refresh() {
    std::lock_guard lock(targetState_);
    if (flags_.targetRunning) return;
    if (TargetAddress pc = 0; probe_.ReadPC(pc) == ProbeResult::Done) {
        cache.pc = pc;
        stopPc = pc;
        stopPcStale = false;
    } else {
        stopPcStale = true;
    }
    std::uint8_t sfr[128];
    if (probe_.ReadSfr(sfr, DataAddress(0x80), sizeof sfr) == ProbeResult::Done) {
        auto at = [&](unsigned address) { return sfr[address - 0x80]; };
        cache.sp = at(0x81);
        cache.psw = at(0xD0);
        cache.b = at(0xF0);
        cache.acc = at(0xE0);
        cache.dpl = at(0x82);
        cache.dph = at(0x83);
        cache.p0 = at(0x80);
        cache.p1 = at(0x90);
        cache.p2 = at(0xA0);
        cache.p3 = at(0xB0);
    }
    std::uint8_t banks[32];
    if (probe_.ReadIdata(banks, IdataAddress(0), sizeof banks) == ProbeResult::Done) {
        const unsigned bank = (cache.psw >> 3) & 3;
        std::memcpy(cache.r.data(), banks + std::size_t{bank} * 8, 8);
    }
}

RegisterCache TargetRegisters::Snapshot() {
    std::lock_guard lock(targetState_);
    return cache;
}

TargetAddress TargetRegisters::CachedPc() {
    std::lock_guard lock(targetState_);
    return cache.pc;
}

void TargetRegisters::RefreshStalePc() {
    if (!stopPcStale) return;
    if (TargetAddress pc = 0; probe_.ReadPC(pc) == ProbeResult::Done) {
        stopPc = pc;
        stopPcStale = false;
    }
}

// The last refresh's PC is taken before the exchange: the target state
// lock is never taken while the link lock is held.
TargetAddress TargetRegisters::ReadStopPc() {
    const TargetAddress lastRefreshed = CachedPc();
    TargetAddress pc = 0;
    const ProbeResult read = probe_.ReadPC(pc);
    return PcToWeigh(read, pc, lastRefreshed);
}

}  // namespace zelkar
