// An MCS-51 core with the 8052's memory layout and peripherals: timers 0,
// 1 and 2, the interrupt system, the serial port, idle and power-down.
// ACC writes keep PSW.P equal to ACC's parity, port reads see latch AND
// pins. See sim8051/README.md for the choices made where the chip leaves
// behaviour open.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim8051/alu.h"
#include "sim8051/breakpoints.h"
#include "sim8051/sfr_map.h"

namespace zelkar::sim8051 {

enum class StopReason : uint8_t {
    kInstructionLimit,  // ran maxInstructions
    kBreakpoint,        // PC reached a breakpoint (not yet executed)
    kPoweredDown,       // PCON.PD is set: nothing runs until Reset()
};

// A call or interrupt entry whose return address is still on the stack.
struct CallRecord {
    uint16_t target;         // the called address, or the interrupt vector
    uint16_t returnAddress;  // the PC pushed: after the call, or the interrupted instruction
    uint8_t sp;              // SP after the push: the return address's high byte is here, its low byte below
    bool interrupt;          // entered by an interrupt, not by LCALL/ACALL

    bool operator==(const CallRecord&) const = default;
};

struct RunResult {
    StopReason reason;
    uint64_t instructions;  // executed by this run
    uint64_t cycles;        // machine cycles elapsed: instructions, interrupt entries, idle
};

// About 200 KB: allocate it on the heap.
class Core8051 {
public:
    static constexpr uint32_t kCodeSize = 0x10000;
    static constexpr uint32_t kXdataSize = 0x10000;
    static constexpr uint32_t kIramSize = 0x100;
    static constexpr uint32_t kSfrSize = 0x80;

    // Memories zeroed, flash 64 KB, pins high, then Reset().
    Core8051();

    // Chip reset: PC=0, SFRs to their reset values (SP=0x07, P0-P3=0xFF,
    // the rest 0). Code, XDATA and internal RAM keep their contents.
    void Reset();

    // Executes one instruction, lets the peripherals run for its machine
    // cycles and, if an interrupt is accepted after it, enters the handler
    // (PC at the vector). Returns the machine cycles elapsed, entry included.
    // While idle it lets one machine cycle pass and returns 1; while powered
    // down it does nothing and returns 0.
    uint32_t Step();

    // Executes up to maxInstructions. Stops before an instruction whose
    // address is in `breakpoints`, except the first one of the run, so a run
    // can leave a breakpoint it stopped at. While idle every machine cycle
    // counts as one step of maxInstructions (idle cycles pass in one go up to
    // the next peripheral event); a run returns kPoweredDown at once when
    // PCON.PD is set.
    RunResult Run(uint64_t maxInstructions, const BreakpointSet* breakpoints = nullptr);

    uint16_t Pc() const { return pc_; }
    void SetPc(uint16_t pc) { pc_ = pc; }
    // Machine cycles elapsed since construction.
    uint64_t CycleCount() const { return cycles_; }

    // Serial port. Bytes the program sent (each once TI is set) since the
    // last call.
    std::string TakeSerialOutput();
    // Queues bytes for the receiver: while SCON.REN is set they arrive one
    // after another at the baud rate, each setting RI. A byte that completes
    // while RI is still set is lost (overrun), as on the chip.
    void FeedSerialInput(std::string_view bytes);
    // Bytes fed but not yet received.
    size_t PendingSerialInput() const { return serialIn_.size() - serialInAt_; }

    // PCON.IDL: the CPU waits for an interrupt while the peripherals run.
    bool Idle() const { return idle_; }
    // PCON.PD: everything is stopped until Reset().
    bool PoweredDown() const { return poweredDown_; }

    // Interrupts entered since construction.
    uint64_t InterruptCount() const { return interruptCount_; }
    // Interrupt levels whose handler runs (bit 0 low, bit 1 high); RETI
    // ends the higher one.
    unsigned InterruptLevelsActive() const { return inService_; }
    // s51's timing where it differs from the chip (off by default): the jump
    // to an interrupt vector takes 1 machine cycle instead of 2, and a UART
    // bit clocked by timer 1 takes 16 overflows whatever PCON.SMOD (the chip:
    // 32, or 16 with SMOD). The step-by-step comparison with s51 uses it.
    void SetS51Timing(bool on) { s51Timing_ = on; }

    // A record of the calls whose return addresses are on the stack, for
    // tests that check a debugger's view of the call stack (off by default;
    // when off, runs do not look at it). Every LCALL/ACALL and interrupt
    // entry adds one; a RET/RETI drops those whose return address now lies
    // above SP, so a RET used as a computed jump (two pushes and a RET)
    // drops nothing, and a call drops any left above SP by a stack reset.
    // Switching it on or off, and Reset(), clear it. SP wrapping past 0xFF
    // confuses it.
    void RecordCalls(bool on);
    // Outermost first.
    const std::vector<CallRecord>& CallRecords() const { return calls_; }

    // Code space as the CPU sees it: bytes at or beyond the flash size read
    // as 0xFF (erased flash), for fetches and MOVC alike. The Code() array
    // stays 64 KB; the size only limits what the CPU reads.
    uint32_t FlashSize() const { return flashSize_; }
    void SetFlashSize(uint32_t bytes);  // 1..65536
    uint8_t ReadCode(uint16_t address) const { return address < flashSize_ ? code_[address] : 0xFF; }

    // Raw memories. A raw write to ACC or PSW through Sfr() leaves PSW.P
    // stale until the next Step()/Run() or WriteDirect(), which recompute it.
    // Raw SFR writes are plain storage for the peripherals too (timers count
    // on from the value, but an SBUF write sends nothing and a P3 write makes
    // no edge): use WriteDirect() for the side effects. Between runs the
    // timer registers in Sfr() are up to date.
    std::span<uint8_t, kCodeSize> Code() { return std::span<uint8_t, kCodeSize>(code_, kCodeSize); }
    std::span<const uint8_t, kCodeSize> Code() const { return std::span<const uint8_t, kCodeSize>(code_, kCodeSize); }
    std::span<uint8_t, kXdataSize> Xdata() { return std::span<uint8_t, kXdataSize>(xdata_, kXdataSize); }
    std::span<const uint8_t, kXdataSize> Xdata() const {
        return std::span<const uint8_t, kXdataSize>(xdata_, kXdataSize);
    }
    std::span<uint8_t, kIramSize> Iram() { return std::span<uint8_t, kIramSize>(iram_, kIramSize); }
    std::span<const uint8_t, kIramSize> Iram() const { return std::span<const uint8_t, kIramSize>(iram_, kIramSize); }
    // Index 0 is address 0x80.
    std::span<uint8_t, kSfrSize> Sfr() { return std::span<uint8_t, kSfrSize>(sfr_, kSfrSize); }
    std::span<const uint8_t, kSfrSize> Sfr() const { return std::span<const uint8_t, kSfrSize>(sfr_, kSfrSize); }

    // Direct addressing: 0x00-0x7F internal RAM, 0x80-0xFF SFRs. A port read
    // returns latch AND pins, like MOV A,P1.
    uint8_t ReadDirect(uint8_t address) const { return address < 0x80 ? iram_[address] : ReadSfr(address); }
    void WriteDirect(uint8_t address, uint8_t value) {
        if (address < 0x80) {
            iram_[address] = value;
        } else {
            WriteSfr(address, value);
        }
    }
    // Bit addressing: 0x00-0x7F are bits of 0x20-0x2F, 0x80-0xFF bits of
    // the SFRs whose address is a multiple of 8.
    bool ReadBit(uint8_t bit) const { return (ReadDirect(BitByte(bit)) >> (bit & 7)) & 1; }
    void WriteBit(uint8_t bit, bool value);

    uint8_t Acc() const { return SfrAt(sfr::kAcc); }
    uint8_t B() const { return SfrAt(sfr::kB); }
    uint8_t Psw() const { return uint8_t((SfrAt(sfr::kPsw) & ~sfr::kPswP) | alu::kParity[Acc()]); }
    uint8_t Sp() const { return SfrAt(sfr::kSp); }
    uint16_t Dptr() const { return uint16_t(SfrAt(sfr::kDph) << 8 | SfrAt(sfr::kDpl)); }
    unsigned Bank() const { return (SfrAt(sfr::kPsw) & sfr::kPswRs) >> 3; }
    // R0-R7 of the bank PSW selects.
    uint8_t R(unsigned n) const { return iram_[RegAddress(n)]; }
    void SetR(unsigned n, uint8_t value) { iram_[RegAddress(n)] = value; }

    // Levels driven onto port pins from outside (default 0xFF). Instructions
    // that read a port see latch AND pins; read-modify-write instructions
    // (ANL/ORL/XRL/INC/DEC/DJNZ/CPL/CLR/SETB/JBC/MOV bit,C) read the latch.
    // Pins feed the peripherals too: INT0/INT1 (P3.2/P3.3) edges or levels,
    // the timer gates, falling edges on T0/T1 (P3.4/P3.5) and T2/T2EX
    // (P1.0/P1.1) in counter, capture and reload modes.
    void SetPortPins(unsigned port, uint8_t levels);

private:
    template <bool kBreaks, bool kRecord>
    RunResult RunLoop(uint64_t maxInstructions, const BreakpointSet* breakpoints);
    template <bool kRecord>
    inline uint32_t Execute(uint16_t& pc, uint32_t flash);
    // The call record's side of a call or interrupt entry (after the push)
    // and of a return (after the pop).
    void RecordCall(uint16_t target, uint16_t returnAddress, bool interrupt);
    void RecordReturn();

    // Peripherals (peripherals.cpp). Timer and UART state is brought up to
    // date lazily: to `cycles_` when a program touches their SFRs, and in
    // Service() once `cycles_` reaches `deadline_`, the next moment something
    // visible can happen (an overflow that sets a flag, a byte sent or
    // received, an interrupt to accept). Anything that may change that
    // moment sets `deadline_` to 0.
    void Service();
    void SyncTo(uint64_t now);
    void AdvanceTimers(uint64_t cycles);
    uint64_t AdvanceTimer01(unsigned n, uint64_t counts);
    uint64_t AdvanceTimer2(uint64_t increments);
    bool Timer01Runs(unsigned n) const;
    bool Timer2Runs() const;
    uint64_t CyclesToOverflow01(unsigned n, uint64_t k) const;
    uint64_t CyclesToOverflow2(uint64_t k) const;
    uint64_t NextEvent() const;
    void SerialProgress(uint64_t t1Overflows, uint64_t t2Overflows, uint64_t cycles);
    void StartTransmit(uint8_t value);
    void StartReceiveIfReady();
    int PendingInterrupt() const;
    void EnterInterrupt(int source);
    void UpdateLevelInterrupts();
    void PinsChanged(uint8_t oldP1, uint8_t oldP3);
    void CountEdge(unsigned timer);
    void IdleFor(uint64_t& budget);
    void OnReti();
    uint8_t ReadPeripheral(uint8_t address) const;
    void WritePeripheral(uint8_t address, uint8_t value);
    void ResetPeripherals();

    static constexpr uint8_t BitByte(uint8_t bit) {
        return bit < 0x80 ? uint8_t(0x20 + (bit >> 3)) : uint8_t(bit & 0xF8);
    }
    uint8_t& SfrAt(uint8_t address) { return sfr_[sfr::Index(address)]; }
    const uint8_t& SfrAt(uint8_t address) const { return sfr_[sfr::Index(address)]; }
    unsigned RegAddress(unsigned n) const { return (SfrAt(sfr::kPsw) & sfr::kPswRs) | (n & 7); }

    uint8_t ReadSfr(uint8_t address) const {
        const uint8_t latch = SfrAt(address);
        switch (sfr::kAccess[sfr::Index(address)]) {
            case sfr::kPortAccess: return uint8_t(latch & pins_[sfr::PortNumber(address)]);
            case sfr::kPeripheralRead: return ReadPeripheral(address);
            default: return latch;
        }
    }
    // Read-modify-write instructions see the port latch, not the pins.
    uint8_t ReadDirectLatch(uint8_t address) const {
        if (address < 0x80) return iram_[address];
        return sfr::kAccess[sfr::Index(address)] == sfr::kPeripheralRead ? ReadPeripheral(address) : SfrAt(address);
    }
    void WriteSfr(uint8_t address, uint8_t value) {
        switch (sfr::kAccess[sfr::Index(address)]) {
            case sfr::kParityWrite:
                // PSW.P follows ACC, also when PSW itself is written.
                SfrAt(address) = value;
                SyncParity();
                break;
            case sfr::kPortAccess:
            case sfr::kPeripheralRead:
            case sfr::kPeripheralWrite:
                if (address == sfr::kP0 || address == sfr::kP2) {
                    SfrAt(address) = value;
                } else {
                    WritePeripheral(address, value);
                }
                break;
            default: SfrAt(address) = value; break;
        }
    }
    void SetA(uint8_t value) {
        SfrAt(sfr::kAcc) = value;
        uint8_t& psw = SfrAt(sfr::kPsw);
        psw = uint8_t((psw & ~sfr::kPswP) | alu::kParity[value]);
    }
    void SyncParity() { SetA(SfrAt(sfr::kAcc)); }

    alignas(64) uint8_t iram_[kIramSize];
    uint8_t sfr_[kSfrSize];
    uint8_t pins_[4];
    uint16_t pc_ = 0;
    uint32_t flashSize_ = kCodeSize;
    uint64_t cycles_ = 0;
    uint64_t deadline_ = 0;  // Service() once cycles_ reaches this

    // Peripheral state beyond the SFRs.
    uint64_t synced_ = 0;  // timers and UART are up to date at this cycle
    // An instruction reads or writes a peripheral register after its first
    // machine cycle (as s51 times it); outside a run, at cycles_.
    uint32_t accessDelay_ = 0;
    // A pin level an instruction drives is sampled one machine cycle after
    // the write (level-triggered INT0/INT1), as in s51: not before this cycle.
    uint64_t levelSampleAt_ = 0;
    uint8_t inService_ = 0;
    bool skipInterrupt_ = false;  // after RETI or an IE/IP write one instruction runs first
    bool idle_ = false;
    bool poweredDown_ = false;
    bool s51Timing_ = false;
    bool recordCalls_ = false;
    std::vector<CallRecord> calls_;
    uint64_t interruptCount_ = 0;
    // Transmitter and receiver: progress counted in overflows of the baud
    // timer (modes 1 and 3) or in machine cycles (modes 0 and 2).
    enum class BaudClock : uint8_t { kCycles, kTimer1, kTimer2 };
    bool txBusy_ = false;
    BaudClock txClock_ = BaudClock::kCycles;
    uint64_t txLeft_ = 0;
    uint8_t txByte_ = 0;
    bool rxBusy_ = false;
    BaudClock rxClock_ = BaudClock::kCycles;
    uint64_t rxLeft_ = 0;
    uint8_t rxByte_ = 0;  // the byte on the line; SBUF's SFR byte is the receive buffer  // what reading SBUF returns
    std::string serialOut_;
    std::string serialIn_;
    size_t serialInAt_ = 0;
    alignas(64) uint8_t code_[kCodeSize];
    uint8_t xdata_[kXdataSize];
};

}  // namespace zelkar::sim8051
