/*
 * Puts the state of a Core8051 into the same record that holds s51's registers and reports
 * differences between the two as text. Capture fills our half of the pair, DiffRegisters compares
 * it with s51's half, and DiffBytes does the same for ranges of memory; an empty string from
 * either means equal. Both take an optional care mask that drops bits from the comparison. The
 * remaining functions load a built program, detect its final loop and render one instruction as
 * text.
 */
#include "core_compare.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "sim8051/alu.h"
#include "sim8051/disassemble.h"
#include "sim8051/intel_hex.h"

#ifndef ZELKAR_SIM8051_PROGRAMS
#error "ZELKAR_SIM8051_PROGRAMS must name the folder of the built .ihx files"
#endif

namespace zelkar::sim8051::testing {
namespace {

// Writes nothing for equal values, which is what lets DiffRegisters return an empty string for a
// full match.
void Field(std::ostringstream& out, const char* name, unsigned ours, unsigned theirs) {
    if (ours == theirs) return;
    char buf[96];
    std::snprintf(buf, sizeof buf, " %s ours=0x%02X s51=0x%02X;", name, ours, theirs);
    out << buf;
}

}  // namespace

uint8_t PswCompareMask(uint8_t s51Psw, uint8_t s51Acc) { return (s51Psw & 1) == alu::kParity[s51Acc] ? 0xFF : 0xFE; }

S51Registers Capture(const Core8051& core, uint32_t cycles) {
    S51Registers r;
    r.pc = core.Pc();
    r.ticks = cycles * 12;  // s51 counts 12 oscillator ticks per machine cycle
    for (unsigned n = 0; n < 8; ++n) r.r[n] = core.R(n);
    r.atR0 = core.Iram()[core.R(0)];
    r.atR1 = core.Iram()[core.R(1)];
    r.acc = core.Acc();
    r.b = core.B();
    r.psw = core.Psw();
    r.sp = core.Sp();
    // The cast wraps the address within the 256 bytes: with SP at 0x03, k = 5 reads 0xFE.
    for (unsigned k = 0; k < 8; ++k) r.stack[k] = core.Iram()[uint8_t(core.Sp() - k)];
    r.dptr = core.Dptr();
    r.atDptr = core.Xdata()[core.Dptr()];
    return r;
}

std::string DiffRegisters(const S51Registers& ours, const S51Registers& s51, std::span<const uint8_t> iramCareMask) {
    std::ostringstream out;
    Field(out, "PC", ours.pc, s51.pc);
    Field(out, "ticks", ours.ticks, s51.ticks);
    for (unsigned n = 0; n < 8; ++n) {
        const char name[] = {'R', char('0' + n), 0};
        Field(out, name, ours.r[n], s51.r[n]);
    }
    Field(out, "@R0", ours.atR0, s51.atR0);
    Field(out, "@R1", ours.atR1, s51.atR1);
    Field(out, "ACC", ours.acc, s51.acc);
    Field(out, "B", ours.b, s51.b);
    // Taken from s51's PSW and ACC and applied to both sides, so a stale P there cannot show up as
    // a difference.
    const uint8_t mask = PswCompareMask(s51.psw, s51.acc);
    Field(out, "PSW", ours.psw & mask, s51.psw & mask);
    Field(out, "SP", ours.sp, s51.sp);
    for (unsigned k = 0; k < 8; ++k) {
        const std::string name = "[SP-" + std::to_string(k) + "]";
        // The mask is looked up at s51's stack address. If the two SPs differ, the SP field has
        // already reported it.
        const uint8_t care = iramCareMask.empty() ? 0xFF : iramCareMask[uint8_t(s51.sp - k)];
        Field(out, name.c_str(), ours.stack[k] & care, s51.stack[k] & care);
    }
    Field(out, "DPTR", ours.dptr, s51.dptr);
    Field(out, "@DPTR", ours.atDptr, s51.atDptr);
    return out.str();
}

std::string DiffBytes(const char* space, uint32_t base, std::span<const uint8_t> ours, std::span<const uint8_t> theirs,
                      std::span<const uint8_t> careMask) {
    std::ostringstream out;
    int shown = 0;
    int differing = 0;
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        const uint8_t mask = careMask.empty() ? 0xFF : careMask[i];
        if ((ours[i] & mask) == (theirs[i] & mask)) continue;
        ++differing;
        if (shown++ < 8) {
            char buf[80];
            // The bytes are printed unmasked, so bits that were left out of the comparison may
            // differ here too.
            std::snprintf(buf, sizeof buf, " %s[0x%04X] ours=0x%02X s51=0x%02X;", space, unsigned(base + i), ours[i],
                          theirs[i]);
            out << buf;
        }
    }
    if (ours.size() != theirs.size()) out << " sizes differ;";
    if (differing > shown) out << " (" << differing << " bytes differ)";
    return out.str();
}

std::string ProgramPath(const std::string& name) { return std::string(ZELKAR_SIM8051_PROGRAMS) + "/" + name + ".ihx"; }

std::unique_ptr<Core8051> LoadedCore(const std::string& path) {
    auto core = std::make_unique<Core8051>();
    const HexLoadResult loaded = LoadIntelHexFile(path, core->Code());
    // A failed load is recorded without stopping, and the caller still gets a core.
    EXPECT_TRUE(loaded.ok) << loaded.error;
    return core;
}

// 0x80 0xFE is SJMP with offset -2, counted from the next instruction: pc + 2 - 2 = pc.
bool AtEndLoop(const Core8051& core) {
    return core.ReadCode(core.Pc()) == 0x80 && core.ReadCode(uint16_t(core.Pc() + 1)) == 0xFE;
}

std::string DescribeInstruction(const Core8051& core, uint16_t pc) {
    // Three bytes is the longest 8051 instruction; the casts wrap the fetch from 0xFFFF to 0x0000.
    const uint8_t bytes[3] = {core.ReadCode(pc), core.ReadCode(uint16_t(pc + 1)), core.ReadCode(uint16_t(pc + 2))};
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X: ", pc);
    return buf + Disassemble(bytes, pc);
}

}  // namespace zelkar::sim8051::testing
