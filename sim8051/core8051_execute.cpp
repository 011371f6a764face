// The instruction interpreter: one switch over the opcode, state in plain
// arrays. PC and the flash size live in locals of the run loop so that the
// byte stores of the instructions (which may alias anything) do not force
// them back to memory.
#include "sim8051/core8051.h"
#include "sim8051/opcode_table.h"

#if defined(__GNUC__)
#define ZELKAR_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define ZELKAR_ALWAYS_INLINE inline
#endif

namespace zelkar::sim8051 {
namespace {

// Opcode groups: @R0/@R1 forms use the low bit, R0-R7 forms the low 3 bits.
#define CASE_RI(base) \
    case (base):      \
    case (base) + 1
#define CASE_RN(base) \
    case (base):      \
    case (base) + 1:  \
    case (base) + 2:  \
    case (base) + 3:  \
    case (base) + 4:  \
    case (base) + 5:  \
    case (base) + 6:  \
    case (base) + 7
#define CASE_PAGES(low) \
    case (low):         \
    case (low) + 0x20:  \
    case (low) + 0x40:  \
    case (low) + 0x60:  \
    case (low) + 0x80:  \
    case (low) + 0xA0:  \
    case (low) + 0xC0:  \
    case (low) + 0xE0

constexpr uint8_t kCy = sfr::kPswCy;

// AJMP/ACALL: the 11-bit target replaces the low bits of the address of
// the next instruction, so a jump at the end of a 2 KB page lands in the
// following page.
constexpr uint16_t PageTarget(uint16_t next, uint8_t op, uint8_t low) {
    return uint16_t((next & 0xF800) | (op & 0xE0) << 3 | low);
}

constexpr uint16_t Relative(uint16_t next, uint8_t rel) { return uint16_t(next + int8_t(rel)); }

}  // namespace

template <bool kRecord>
ZELKAR_ALWAYS_INLINE uint32_t Core8051::Execute(uint16_t& pc, uint32_t flash) {
    auto fetch = [&]() -> uint8_t {
        const uint8_t v = pc < flash ? code_[pc] : 0xFF;
        pc = uint16_t(pc + 1);
        return v;
    };
    auto code = [&](uint16_t address) -> uint8_t { return address < flash ? code_[address] : 0xFF; };
    uint8_t& acc = SfrAt(sfr::kAcc);
    uint8_t& psw = SfrAt(sfr::kPsw);
    uint8_t& sp = SfrAt(sfr::kSp);
    auto reg = [&](unsigned n) -> uint8_t& { return iram_[(psw & sfr::kPswRs) | n]; };
    auto carry = [&]() -> unsigned { return psw >> 7; };
    auto setCarry = [&](bool c) { psw = uint8_t((psw & ~kCy) | (c ? kCy : 0)); };
    auto setFlags = [&](uint8_t mask, uint8_t flags) { psw = uint8_t((psw & ~mask) | flags); };
    auto push = [&](uint8_t v) {
        sp = uint8_t(sp + 1);
        iram_[sp] = v;
    };
    auto pop = [&]() -> uint8_t {
        const uint8_t v = iram_[sp];
        sp = uint8_t(sp - 1);
        return v;
    };
    auto branch = [&](bool taken) {
        const uint8_t rel = fetch();
        if (taken) pc = Relative(pc, rel);
    };
    auto dptr = [&]() -> uint16_t { return Dptr(); };
    auto bitLatch = [&](uint8_t bit) -> bool { return (ReadDirectLatch(BitByte(bit)) >> (bit & 7)) & 1; };
    auto add = [&](uint8_t v, bool withCarry) {
        const alu::Result r = alu::Add(acc, v, withCarry && carry());
        setFlags(r.mask, r.flags);
        SetA(r.value);
    };
    auto subb = [&](uint8_t v) {
        const alu::Result r = alu::Subb(acc, v, carry());
        setFlags(r.mask, r.flags);
        SetA(r.value);
    };
    // CJNE: CY = first operand below the second, unsigned.
    auto cjne = [&](uint8_t a, uint8_t b) {
        setCarry(a < b);
        branch(a != b);
    };

    const uint8_t op = fetch();
    switch (op) {
        case 0x00:  // NOP
        case 0xA5:  // undefined: executed as a one-byte NOP
            break;

            CASE_PAGES(0x01) : {  // AJMP addr11
                const uint8_t low = fetch();
                pc = PageTarget(pc, op, low);
                break;
            }
            CASE_PAGES(0x11) : {  // ACALL addr11
                const uint8_t low = fetch();
                push(uint8_t(pc));
                push(uint8_t(pc >> 8));
                const uint16_t from = pc;
                pc = PageTarget(pc, op, low);
                if constexpr (kRecord) RecordCall(pc, from, false);
                break;
            }
        case 0x02: {  // LJMP addr16
            const uint8_t hi = fetch();
            const uint8_t lo = fetch();
            pc = uint16_t(hi << 8 | lo);
            break;
        }
        case 0x12: {  // LCALL addr16
            const uint8_t hi = fetch();
            const uint8_t lo = fetch();
            push(uint8_t(pc));
            push(uint8_t(pc >> 8));
            if constexpr (kRecord) RecordCall(uint16_t(hi << 8 | lo), pc, false);
            pc = uint16_t(hi << 8 | lo);
            break;
        }
        case 0x22: {  // RET
            const uint8_t hi = pop();
            const uint8_t lo = pop();
            pc = uint16_t(hi << 8 | lo);
            if constexpr (kRecord) RecordReturn();
            break;
        }
        case 0x32: {  // RETI: also ends the running interrupt level
            const uint8_t hi = pop();
            const uint8_t lo = pop();
            pc = uint16_t(hi << 8 | lo);
            if constexpr (kRecord) RecordReturn();
            OnReti();
            break;
        }
        case 0x73:  // JMP @A+DPTR
            pc = uint16_t(acc + dptr());
            break;
        case 0x80:  // SJMP rel
            branch(true);
            break;

        // Conditional jumps.
        case 0x10: {  // JBC bit,rel: tests and clears the latch
            const uint8_t bit = fetch();
            const bool set = bitLatch(bit);
            if (set) WriteBit(bit, false);
            branch(set);
            break;
        }
        case 0x20: {  // JB bit,rel
            const uint8_t bit = fetch();
            branch(ReadBit(bit));
            break;
        }
        case 0x30: {  // JNB bit,rel
            const uint8_t bit = fetch();
            branch(!ReadBit(bit));
            break;
        }
        case 0x40:  // JC rel
            branch(carry());
            break;
        case 0x50:  // JNC rel
            branch(!carry());
            break;
        case 0x60:  // JZ rel
            branch(acc == 0);
            break;
        case 0x70:  // JNZ rel
            branch(acc != 0);
            break;
        case 0xB4: {  // CJNE A,#imm,rel
            const uint8_t imm = fetch();
            cjne(acc, imm);
            break;
        }
        case 0xB5: {  // CJNE A,dir,rel
            const uint8_t v = ReadDirect(fetch());
            cjne(acc, v);
            break;
        }
            CASE_RI(0xB6) : {  // CJNE @Ri,#imm,rel
                const uint8_t imm = fetch();
                cjne(iram_[reg(op & 1)], imm);
                break;
            }
            CASE_RN(0xB8) : {  // CJNE Rn,#imm,rel
                const uint8_t imm = fetch();
                cjne(reg(op & 7), imm);
                break;
            }
        case 0xD5: {  // DJNZ dir,rel
            const uint8_t address = fetch();
            const uint8_t v = uint8_t(ReadDirectLatch(address) - 1);
            WriteDirect(address, v);
            branch(v != 0);
            break;
        }
            CASE_RN(0xD8) : {  // DJNZ Rn,rel
                uint8_t& r = reg(op & 7);
                r = uint8_t(r - 1);
                branch(r != 0);
                break;
            }

        // Rotates and single-operand ACC instructions.
        case 0x03:  // RR A
            SetA(uint8_t(acc >> 1 | acc << 7));
            break;
        case 0x13: {  // RRC A
            const uint8_t a = acc;
            SetA(uint8_t(a >> 1 | carry() << 7));
            setCarry(a & 1);
            break;
        }
        case 0x23:  // RL A
            SetA(uint8_t(acc << 1 | acc >> 7));
            break;
        case 0x33: {  // RLC A
            const uint8_t a = acc;
            SetA(uint8_t(a << 1 | carry()));
            setCarry(a & 0x80);
            break;
        }
        case 0xC4:  // SWAP A
            SetA(uint8_t(acc << 4 | acc >> 4));
            break;
        case 0xE4:  // CLR A
            SetA(0);
            break;
        case 0xF4:  // CPL A
            SetA(uint8_t(~acc));
            break;
        case 0xD4: {  // DA A
            const alu::Result r = alu::DecimalAdjust(acc, psw & sfr::kPswCy, psw & sfr::kPswAc);
            setFlags(r.mask, r.flags);
            SetA(r.value);
            break;
        }
        case 0xA4: {  // MUL AB
            const alu::MulDivResult r = alu::Multiply(acc, SfrAt(sfr::kB));
            setFlags(alu::kMulDivMask, r.flags);
            SfrAt(sfr::kB) = r.b;
            SetA(r.a);
            break;
        }
        case 0x84: {  // DIV AB
            const alu::MulDivResult r = alu::Divide(acc, SfrAt(sfr::kB));
            setFlags(alu::kMulDivMask, r.flags);
            SfrAt(sfr::kB) = r.b;
            SetA(r.a);
            break;
        }

        // INC / DEC: no flags. The direct forms read the latch.
        case 0x04: SetA(uint8_t(acc + 1)); break;
        case 0x05: {
            const uint8_t address = fetch();
            WriteDirect(address, uint8_t(ReadDirectLatch(address) + 1));
            break;
        }
            CASE_RI(0x06) : {
                uint8_t& m = iram_[reg(op & 1)];
                m = uint8_t(m + 1);
                break;
            }
            CASE_RN(0x08) : {
                uint8_t& r = reg(op & 7);
                r = uint8_t(r + 1);
                break;
            }
        case 0x14: SetA(uint8_t(acc - 1)); break;
        case 0x15: {
            const uint8_t address = fetch();
            WriteDirect(address, uint8_t(ReadDirectLatch(address) - 1));
            break;
        }
            CASE_RI(0x16) : {
                uint8_t& m = iram_[reg(op & 1)];
                m = uint8_t(m - 1);
                break;
            }
            CASE_RN(0x18) : {
                uint8_t& r = reg(op & 7);
                r = uint8_t(r - 1);
                break;
            }
        case 0xA3: {  // INC DPTR
            const uint16_t d = uint16_t(dptr() + 1);
            SfrAt(sfr::kDpl) = uint8_t(d);
            SfrAt(sfr::kDph) = uint8_t(d >> 8);
            break;
        }

        // ADD / ADDC / SUBB.
        case 0x24: add(fetch(), false); break;
        case 0x25:
            add(ReadDirect(fetch()), false);
            break;
            CASE_RI(0x26) : add(iram_[reg(op & 1)], false);
            break;
            CASE_RN(0x28) : add(reg(op & 7), false);
            break;
        case 0x34: add(fetch(), true); break;
        case 0x35:
            add(ReadDirect(fetch()), true);
            break;
            CASE_RI(0x36) : add(iram_[reg(op & 1)], true);
            break;
            CASE_RN(0x38) : add(reg(op & 7), true);
            break;
        case 0x94: subb(fetch()); break;
        case 0x95:
            subb(ReadDirect(fetch()));
            break;
            CASE_RI(0x96) : subb(iram_[reg(op & 1)]);
            break;
            CASE_RN(0x98) : subb(reg(op & 7));
            break;

            // ORL / ANL / XRL. The dir,A and dir,#imm forms read the latch.
#define ZELKAR_LOGIC_GROUP(base, OPER)                                    \
    case (base) + 2: {                                                    \
        const uint8_t address = fetch();                                  \
        WriteDirect(address, uint8_t(ReadDirectLatch(address) OPER acc)); \
        break;                                                            \
    }                                                                     \
    case (base) + 3: {                                                    \
        const uint8_t address = fetch();                                  \
        const uint8_t imm = fetch();                                      \
        WriteDirect(address, uint8_t(ReadDirectLatch(address) OPER imm)); \
        break;                                                            \
    }                                                                     \
    case (base) + 4: SetA(uint8_t(acc OPER fetch())); break;              \
    case (base) + 5:                                                      \
        SetA(uint8_t(acc OPER ReadDirect(fetch())));                      \
        break;                                                            \
        CASE_RI((base) + 6) : SetA(uint8_t(acc OPER iram_[reg(op & 1)])); \
        break;                                                            \
        CASE_RN((base) + 8) : SetA(uint8_t(acc OPER reg(op & 7)));        \
        break;
            ZELKAR_LOGIC_GROUP(0x40, |)
            ZELKAR_LOGIC_GROUP(0x50, &)
            ZELKAR_LOGIC_GROUP(0x60, ^)
#undef ZELKAR_LOGIC_GROUP

        // Carry-bit logic.
        case 0x72:  // ORL C,bit
            if (ReadBit(fetch())) setCarry(true);
            break;
        case 0xA0:  // ORL C,/bit
            if (!ReadBit(fetch())) setCarry(true);
            break;
        case 0x82:  // ANL C,bit
            if (!ReadBit(fetch())) setCarry(false);
            break;
        case 0xB0:  // ANL C,/bit
            if (ReadBit(fetch())) setCarry(false);
            break;
        case 0xA2:  // MOV C,bit
            setCarry(ReadBit(fetch()));
            break;
        case 0x92:  // MOV bit,C
            WriteBit(fetch(), carry());
            break;
        case 0xB2: {  // CPL bit
            const uint8_t bit = fetch();
            WriteBit(bit, !bitLatch(bit));
            break;
        }
        case 0xC2:  // CLR bit
            WriteBit(fetch(), false);
            break;
        case 0xD2:  // SETB bit
            WriteBit(fetch(), true);
            break;
        case 0xB3:  // CPL C
            psw ^= kCy;
            break;
        case 0xC3:  // CLR C
            setCarry(false);
            break;
        case 0xD3:  // SETB C
            setCarry(true);
            break;

        // Data moves.
        case 0x74:  // MOV A,#imm
            SetA(fetch());
            break;
        case 0x75: {  // MOV dir,#imm
            const uint8_t address = fetch();
            WriteDirect(address, fetch());
            break;
        }
            CASE_RI(0x76) : {  // MOV @Ri,#imm
                const uint8_t imm = fetch();
                iram_[reg(op & 1)] = imm;
                break;
            }
            CASE_RN(0x78) : {  // MOV Rn,#imm
                const uint8_t imm = fetch();
                reg(op & 7) = imm;
                break;
            }
        case 0x85: {  // MOV dir,dir: source byte first
            const uint8_t src = fetch();
            const uint8_t dst = fetch();
            WriteDirect(dst, ReadDirect(src));
            break;
        }
            CASE_RI(0x86)
                :  // MOV dir,@Ri
                  WriteDirect(fetch(), iram_[reg(op & 1)]);
            break;
            CASE_RN(0x88)
                :  // MOV dir,Rn
                  WriteDirect(fetch(), reg(op & 7));
            break;
        case 0x90: {  // MOV DPTR,#imm16
            SfrAt(sfr::kDph) = fetch();
            SfrAt(sfr::kDpl) = fetch();
            break;
        }
            CASE_RI(0xA6)
                :  // MOV @Ri,dir
                  iram_[reg(op & 1)] = ReadDirect(fetch());
            break;
            CASE_RN(0xA8)
                :  // MOV Rn,dir
                  reg(op & 7) = ReadDirect(fetch());
            break;
        case 0xE5:  // MOV A,dir
            SetA(ReadDirect(fetch()));
            break;
            CASE_RI(0xE6)
                :  // MOV A,@Ri
                  SetA(iram_[reg(op & 1)]);
            break;
            CASE_RN(0xE8)
                :  // MOV A,Rn
                  SetA(reg(op & 7));
            break;
        case 0xF5:  // MOV dir,A
            WriteDirect(fetch(), acc);
            break;
            CASE_RI(0xF6)
                :  // MOV @Ri,A
                  iram_[reg(op & 1)] = acc;
            break;
            CASE_RN(0xF8)
                :  // MOV Rn,A
                  reg(op & 7) = acc;
            break;
        case 0x83:  // MOVC A,@A+PC (PC of the next instruction)
            SetA(code(uint16_t(acc + pc)));
            break;
        case 0x93:  // MOVC A,@A+DPTR
            SetA(code(uint16_t(acc + dptr())));
            break;
        case 0xE0:  // MOVX A,@DPTR
            SetA(xdata_[dptr()]);
            break;
        case 0xE2:  // MOVX A,@Ri: P2 latch supplies the high address byte
        case 0xE3: SetA(xdata_[SfrAt(sfr::kP2) << 8 | reg(op & 1)]); break;
        case 0xF0:  // MOVX @DPTR,A
            xdata_[dptr()] = acc;
            break;
        case 0xF2:  // MOVX @Ri,A
        case 0xF3: xdata_[SfrAt(sfr::kP2) << 8 | reg(op & 1)] = acc; break;

        // Stack: SP pre-increments on push; POP decrements before storing, so
        // POP SP leaves SP equal to the popped byte.
        case 0xC0:  // PUSH dir
            sp = uint8_t(sp + 1);
            iram_[sp] = ReadDirect(fetch());
            break;
        case 0xD0: {  // POP dir
            const uint8_t address = fetch();
            WriteDirect(address, pop());
            break;
        }

        // Exchanges.
        case 0xC5: {  // XCH A,dir
            const uint8_t address = fetch();
            const uint8_t a = acc;
            const uint8_t v = ReadDirect(address);
            WriteDirect(address, a);
            SetA(v);
            break;
        }
            CASE_RI(0xC6) : {  // XCH A,@Ri
                uint8_t& m = iram_[reg(op & 1)];
                const uint8_t v = m;
                m = acc;
                SetA(v);
                break;
            }
            CASE_RN(0xC8) : {  // XCH A,Rn
                uint8_t& r = reg(op & 7);
                const uint8_t v = r;
                r = acc;
                SetA(v);
                break;
            }
            CASE_RI(0xD6) : {  // XCHD A,@Ri: low nibbles only
                uint8_t& m = iram_[reg(op & 1)];
                const uint8_t a = acc;
                const uint8_t v = m;
                m = uint8_t((v & 0xF0) | (a & 0x0F));
                SetA(uint8_t((a & 0xF0) | (v & 0x0F)));
                break;
            }
    }
    return kOpcodes[op].cycles;
}

// cycles_ is kept up to date per instruction (peripheral registers read
// during an instruction are brought up to its start); everything else about
// the peripherals waits for deadline_, so a run without timers or serial
// traffic pays one compare per instruction.
template <bool kBreaks, bool kRecord>
RunResult Core8051::RunLoop(uint64_t maxInstructions, const BreakpointSet* breakpoints) {
    SyncParity();
    const uint64_t start = cycles_;
    if (poweredDown_) return {StopReason::kPoweredDown, 0, 0};
    // Raw Sfr() writes since the last run: look again after the first step.
    deadline_ = 0;
    uint16_t pc = pc_;
    const uint32_t flash = flashSize_;
    uint64_t executed = 0;
    uint64_t steps = 0;
    StopReason reason = StopReason::kInstructionLimit;
    accessDelay_ = 1;
    while (steps < maxInstructions) {
        if (idle_) [[unlikely]] {
            pc_ = pc;
            uint64_t budget = maxInstructions - steps;
            const uint64_t before = budget;
            IdleFor(budget);
            steps += before - budget;
            pc = pc_;
            if (poweredDown_) {
                reason = StopReason::kPoweredDown;
                break;
            }
            continue;
        }
        if constexpr (kBreaks) {
            if (steps != 0 && breakpoints->Contains(pc)) {
                reason = StopReason::kBreakpoint;
                break;
            }
        }
        cycles_ += Execute<kRecord>(pc, flash);
        ++executed;
        ++steps;
        if (cycles_ >= deadline_) [[unlikely]] {
            pc_ = pc;
            Service();
            pc = pc_;
            if (poweredDown_) {
                reason = StopReason::kPoweredDown;
                break;
            }
        }
    }
    pc_ = pc;
    accessDelay_ = 0;
    SyncTo(cycles_);
    return {reason, executed, cycles_ - start};
}

uint32_t Core8051::Step() {
    return uint32_t((recordCalls_ ? RunLoop<false, true>(1, nullptr) : RunLoop<false, false>(1, nullptr)).cycles);
}

RunResult Core8051::Run(uint64_t maxInstructions, const BreakpointSet* breakpoints) {
    if (recordCalls_) {
        return breakpoints ? RunLoop<true, true>(maxInstructions, breakpoints)
                           : RunLoop<false, true>(maxInstructions, nullptr);
    }
    return breakpoints ? RunLoop<true, false>(maxInstructions, breakpoints)
                       : RunLoop<false, false>(maxInstructions, nullptr);
}

}  // namespace zelkar::sim8051
