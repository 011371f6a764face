// AG_RegAcc and AG_AllReg: the IDE reads the registers from the cache,
// refreshed from the probe first. The probe cannot write registers: a write
// fails unless it asks for the value the register already holds.
#include <cstring>

#include "driver/host/driver.h"
#include "driver/host/guards.h"

namespace zelkar {

std::uint32_t Driver::AG_RegAcc(std::uint32_t code, std::uint32_t item, void* value) {
    if (RefusedBySessionOrRun(*this, kFeatureRegistersWhileRunning)) return kRefused;
    auto* bytes = static_cast<std::uint8_t*>(value);
    switch (CodeOf(code)) {
        case kRegRead: {
            registers.ReadAll();
            const RegisterCache now = registers.Snapshot();
            if (item <= kRegisterR7) {
                bytes[0] = now.r[item];
            } else if (item == kRegisterAcc) {
                bytes[0] = now.acc;
            } else if (item == kRegisterDptr) {
                bytes[0] = now.dpl;
                bytes[1] = now.dph;
            } else if (item == kRegisterPc) {
                std::memcpy(bytes, &now.pc, 4);
            }
            ClosingCheck();
            return kDone;
        }
        case kRegWrite: {
            // No probe command writes a register: only a value the target
            // already holds can be "written".
            const RegisterCache now = registers.Snapshot();
            bool unchanged = false;
            if (item <= kRegisterR7) {
                unchanged = now.r[item] == bytes[0];
            } else if (item == kRegisterAcc) {
                unchanged = now.acc == bytes[0];
            } else if (item == kRegisterDptr) {
                unchanged = now.dpl == bytes[0] && now.dph == bytes[1];
            } else if (item == kRegisterPc) {
                TargetAddress pc;
                std::memcpy(&pc, bytes, 4);
                unchanged = (pc & 0xFFFF) == (now.pc & 0xFFFF);
            }
            if (unchanged) return kDone;
            cannotWrite.Say();
            return kWriteFailed;
        }
        default: return kUnknownCode;
    }
}

std::uint32_t Driver::AG_AllReg(std::uint32_t code, void*) {
    if (RefusedBySessionOrRun(*this, kFeatureRegistersWhileRunning)) return kRefused;
    switch (CodeOf(code)) {
        case kRegRead:
            registers.ReadAll();
            ClosingCheck();
            return kDone;
        case kRegWrite:
            // The record of new values cannot reach the target: nothing is
            // written, and the cache stays as the target has it.
            cannotWrite.Say();
            return kWriteFailed;
        default: return kUnknownCode;
    }
}

}  // namespace zelkar
