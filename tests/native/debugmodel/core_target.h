// The simulated core seen as a stopped target, for the debug model's tests
// on sdcc programs.
#pragma once

#include "debugmodel/target_view.h"
#include "sim8051/core8051.h"

namespace zelkar::debug::testing {

// Serves a debugger's memory reads and program counter from a simulated core that it only refers
// to, so the core must outlive it. Read picks the size of the space, rejects a range that runs
// past it before writing a byte, then copies byte by byte. Data and Idata share internal RAM, but
// Data stops at 0x7F. SFR addresses start at 0x80 and are rebased, so 0x90 reads entry 0x10.
// Spaces without a case fail.
struct CoreTarget : TargetView {
    explicit CoreTarget(const sim8051::Core8051& running) : core(running) {}

    bool Read(tool::Space space, std::uint32_t address, std::uint8_t* out, std::size_t count) override {
        std::uint32_t size = 0;
        switch (space) {
            case tool::Space::Code: size = 0x10000; break;
            case tool::Space::Xdata: size = 0x10000; break;
            case tool::Space::Data: size = 0x80; break;
            case tool::Space::Idata: size = 0x100; break;
            case tool::Space::Sfr: size = 0x100; break;
            default: return false;
        }
        if (address + count > size || (space == tool::Space::Sfr && address < 0x80)) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t at = address + std::uint32_t(i);
            switch (space) {
                case tool::Space::Code: out[i] = core.ReadCode(std::uint16_t(at)); break;
                case tool::Space::Xdata: out[i] = core.Xdata()[at]; break;
                case tool::Space::Sfr: out[i] = core.Sfr()[at - 0x80]; break;
                default: out[i] = core.Iram()[at]; break;
            }
        }
        return true;
    }
    std::uint16_t Pc() override { return core.Pc(); }

    const sim8051::Core8051& core;
};

}  // namespace zelkar::debug::testing
