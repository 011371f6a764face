// The register cache: refreshed from the probe with three reads and served
// to the IDE's register exports. The probe cannot write registers: a write
// fails unless it asks for the value the register already holds.
#include <cstring>

#include "driver/host/driver.h"
#include "driver/host/guards.h"

namespace zelkar {

namespace {
enum RegisterItemNumber : std::uint32_t { kItemAcc = 0x14, kItemDptr = 0x18, kItemPc = 0x500 };
}  // namespace

// A read that fails leaves the fields it feeds as they were, rather than
// filling them from bytes an unrelated exchange left behind.
// Not while a step or go is in the driver: its own end refreshes them.
void Driver::ReadAllRegisters() {
    if (flags.runInProgress) return;
    RefreshRegisters();
}

// A PC that cannot be read keeps its last value (and its CODE space bits)
// and is read again before the next go relies on it.
void Driver::RefreshRegisters() {
    std::lock_guard lock(targetStateMutex_);
    if (flags.targetRunning) return;
    if (TargetAddress pc = 0; probe.ReadPC(pc) == ProbeResult::Done) {
        registers.pc = pc;
        stopPc = pc;
        flags.stopPcStale = false;
    } else {
        flags.stopPcStale = true;
    }
    std::uint8_t sfr[128];
    if (probe.ReadSfr(sfr, SpaceAddress(kSpaceData, 0x80), sizeof sfr) == ProbeResult::Done) {
        auto at = [&](unsigned address) { return sfr[address - 0x80]; };
        registers.sp = at(0x81);
        registers.psw = at(0xD0);
        registers.b = at(0xF0);
        registers.acc = at(0xE0);
        registers.dpl = at(0x82);
        registers.dph = at(0x83);
        registers.p0 = at(0x80);
        registers.p1 = at(0x90);
        registers.p2 = at(0xA0);
        registers.p3 = at(0xB0);
    }
    std::uint8_t banks[32];
    if (probe.ReadIdata(banks, SpaceAddress(kSpaceIdata, 0), sizeof banks) == ProbeResult::Done) {
        const unsigned bank = (registers.psw >> 3) & 3;
        std::memcpy(registers.r.data(), banks + std::size_t{bank} * 8, 8);
    }
}

TargetAddress Driver::CachedPc() {
    std::lock_guard lock(targetStateMutex_);
    return registers.pc;
}

std::uint32_t Driver::AG_RegAcc(std::uint32_t code, std::uint32_t item, void* value) {
    if (RefusedBySessionOrRun(*this, kFeatureRegistersWhileRunning)) return 1;
    auto* bytes = static_cast<std::uint8_t*>(value);
    switch (code & 0xFFFF) {
        case 1:
            ReadAllRegisters();
            if (item < 8) {
                bytes[0] = registers.r[item];
            } else if (item == kItemAcc) {
                bytes[0] = registers.acc;
            } else if (item == kItemDptr) {
                bytes[0] = registers.dpl;
                bytes[1] = registers.dph;
            } else if (item == kItemPc) {
                std::memcpy(bytes, &registers.pc, 4);
            }
            ClosingCheck();
            return 0;
        case 2: {
            // No probe command writes a register: only a value the target
            // already holds can be "written".
            bool unchanged = false;
            if (item < 8) {
                unchanged = registers.r[item] == bytes[0];
            } else if (item == kItemAcc) {
                unchanged = registers.acc == bytes[0];
            } else if (item == kItemDptr) {
                unchanged = registers.dpl == bytes[0] && registers.dph == bytes[1];
            } else if (item == kItemPc) {
                TargetAddress pc;
                std::memcpy(&pc, bytes, 4);
                unchanged = (pc & 0xFFFF) == (registers.pc & 0xFFFF);
            }
            if (unchanged) return 0;
            SayCannotWriteData();
            return kWriteFailed;
        }
        default: return kUnknownCode;
    }
}

std::uint32_t Driver::AG_AllReg(std::uint32_t code, void*) {
    if (RefusedBySessionOrRun(*this, kFeatureRegistersWhileRunning)) return 1;
    switch (code & 0xFFFF) {
        case 1:
            ReadAllRegisters();
            ClosingCheck();
            return 0;
        case 2:
            // The record of new values cannot reach the target: nothing is
            // written, and the cache stays as the target has it.
            SayCannotWriteData();
            return kWriteFailed;
        default: return kUnknownCode;
    }
}

}  // namespace zelkar
