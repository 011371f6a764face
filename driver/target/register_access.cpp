// The register cache: refreshed from the probe with three reads, served to
// the IDE's register exports, changed by register writes (which never reach
// the probe).
#include <cstring>

#include "driver/host/driver.h"
#include "driver/host/guards.h"

namespace zelkar {

namespace {
constexpr std::uint32_t kUnknownCode = 3;
enum RegisterItemNumber : std::uint32_t { kItemAcc = 0x14, kItemDptr = 0x18, kItemPc = 0x500 };
}  // namespace

// A read that fails leaves the fields it feeds as they were, rather than
// filling them from bytes an unrelated exchange left behind.
void Driver::ReadAllRegisters() {
    std::lock_guard lock(targetStateMutex_);
    if (flags.registersValid || flags.targetRunning) return;
    registers.pc = probe.ReadPC();
    stopPc = registers.pc;
    std::uint8_t sfr[128];
    if (probe.ReadSfr(sfr, 0xF0000080, sizeof sfr) == 0) {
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
    if (probe.ReadIdata(banks, 0xF3000000, sizeof banks) == 0) {
        const unsigned bank = (registers.psw >> 3) & 3;
        std::memcpy(registers.r.data(), banks + bank * 8, 8);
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
        case 2:
            if (item < 8) {
                registers.r[item] = bytes[0];
            } else if (item == kItemAcc) {
                registers.acc = bytes[0];
            } else if (item == kItemDptr) {
                registers.dpl = bytes[0];
                registers.dph = bytes[1];
            } else if (item == kItemPc) {
                std::memcpy(&registers.pc, bytes, 4);
                stopPc = registers.pc;
            }
            return 0;
        default:
            return kUnknownCode;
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
            flags.registersValid = true;
            return 0;
        default:
            return kUnknownCode;
    }
}

}  // namespace zelkar
