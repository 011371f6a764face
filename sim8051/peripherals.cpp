// Timers 0, 1 and 2, the interrupt system, the serial port, idle and
// power-down. Time advances in closed form (a timer moves by the elapsed
// machine cycles at once, overflows counted by division), so a long
// stretch between two events costs one call whatever its length.
#include <algorithm>
#include <bit>
#include <limits>

#include "sim8051/core8051.h"

namespace zelkar::sim8051 {
namespace {

using namespace sfr;

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// Per timer 0/1: TMOD bits, TCON bits, registers, pins (P3).
constexpr uint8_t kGate[2] = {0x08, 0x80};
constexpr uint8_t kCounter[2] = {0x04, 0x40};
constexpr uint8_t kTr[2] = {kTconTr0, kTconTr1};
constexpr uint8_t kTf[2] = {kTconTf0, kTconTf1};
constexpr uint8_t kTl[2] = {kTl0, kTl1};
constexpr uint8_t kTh[2] = {kTh0, kTh1};
constexpr uint8_t kIntPin[2] = {0x04, 0x08};    // INT0, INT1 on P3
constexpr uint8_t kCountPin[2] = {0x10, 0x20};  // T0, T1 on P3
constexpr uint8_t kT2Pin = 0x01;                // T2 on P1
constexpr uint8_t kT2exPin = 0x02;              // T2EX on P1

// Interrupt sources in polling order; vector = 0x03 + 8 * source.
enum Source { kInt0, kTimer0, kInt1, kTimer1, kSerial, kTimer2 };

}  // namespace

// ---- timers 0 and 1 ----

bool Core8051::Timer01Runs(unsigned n) const {
    const uint8_t tmod = SfrAt(kTmod);
    const unsigned mode = (tmod >> (4 * n)) & 3;
    bool on = SfrAt(kTcon) & kTr[n];
    if (n == 1) {
        if (mode == 3) return false;  // mode 3 holds timer 1
        // Timer 0 in mode 3 has taken TR1 for TH0: timer 1 runs while it is
        // not in mode 3 itself.
        if ((tmod & 3) == 3) on = true;
    }
    if (!on) return false;
    return !(tmod & kGate[n]) || (SfrAt(kP3) & pins_[3] & kIntPin[n]);
}

// Adds `counts` to timer n (TL0 alone in mode 3); returns its overflows.
uint64_t Core8051::AdvanceTimer01(unsigned n, uint64_t counts) {
    uint8_t& tl = SfrAt(kTl[n]);
    uint8_t& th = SfrAt(kTh[n]);
    const unsigned mode = (SfrAt(kTmod) >> (4 * n)) & 3;
    uint64_t overflows = 0;
    switch (mode) {
        case 0: {  // TH:TL[4:0], 13 bits
            const uint64_t low = tl & 0x1F;
            const uint64_t total = (uint64_t(th) << 5 | low) + counts;
            overflows = total >> 13;
            // TL's upper three bits are cleared when the 5-bit prescaler rolls
            // over, as s51 does (the chip leaves them undefined).
            const uint8_t high = low + counts >= 32 ? 0 : uint8_t(tl & 0xE0);
            tl = uint8_t(high | (total & 0x1F));
            th = uint8_t(total >> 5);
            break;
        }
        case 1: {
            const uint64_t total = (uint64_t(th) << 8 | tl) + counts;
            overflows = total >> 16;
            tl = uint8_t(total);
            th = uint8_t(total >> 8);
            break;
        }
        case 2: {  // TL counts, TH reloads it
            const uint64_t first = 256u - tl;
            if (counts < first) {
                tl = uint8_t(tl + counts);
            } else {
                const uint64_t period = 256u - th;
                const uint64_t rest = counts - first;
                overflows = 1 + rest / period;
                tl = uint8_t(th + rest % period);
            }
            break;
        }
        case 3: {  // timer 0: TL0 as an 8-bit timer
            const uint64_t total = tl + counts;
            overflows = total >> 8;
            tl = uint8_t(total);
            break;
        }
    }
    // With timer 0 in mode 3, TF1 belongs to TH0.
    if (overflows && !(n == 1 && (SfrAt(kTmod) & 3) == 3)) SfrAt(kTcon) |= kTf[n];
    return overflows;
}

// Machine cycles from now to the k-th overflow (k >= 1) of a counting timer.
uint64_t Core8051::CyclesToOverflow01(unsigned n, uint64_t k) const {
    const uint8_t tl = SfrAt(kTl[n]);
    const uint8_t th = SfrAt(kTh[n]);
    switch ((SfrAt(kTmod) >> (4 * n)) & 3) {
        case 0: return (8192u - (uint64_t(th) << 5 | (tl & 0x1F))) + (k - 1) * 8192u;
        case 1: return (65536u - (uint64_t(th) << 8 | tl)) + (k - 1) * 65536u;
        case 2: return (256u - tl) + (k - 1) * (256u - th);
        default: return (256u - tl) + (k - 1) * 256u;
    }
}

// ---- timer 2 ----

bool Core8051::Timer2Runs() const { return SfrAt(kT2con) & kT2conTr2; }

uint64_t Core8051::AdvanceTimer2(uint64_t increments) {
    const uint8_t t2con = SfrAt(kT2con);
    const bool baud = t2con & (kT2conRclk | kT2conTclk);
    const bool capture = !baud && (t2con & kT2conCpRl2);
    uint8_t& tl = SfrAt(kTl2);
    uint8_t& th = SfrAt(kTh2);
    const uint64_t count = uint64_t(th) << 8 | tl;
    const uint64_t first = 65536u - count;
    uint64_t overflows = 0;
    uint64_t next = count + increments;
    if (increments >= first) {
        if (capture) {
            overflows = next >> 16;
        } else {  // auto-reload from RCAP2 (also as baud-rate generator)
            const uint64_t reload = uint64_t(SfrAt(kRcap2h)) << 8 | SfrAt(kRcap2l);
            const uint64_t rest = increments - first;
            overflows = 1 + rest / (65536u - reload);
            next = reload + rest % (65536u - reload);
        }
    }
    tl = uint8_t(next);
    th = uint8_t(next >> 8);
    // As baud-rate generator timer 2 does not set TF2.
    if (overflows && !baud) SfrAt(kT2con) |= kT2conTf2;
    return overflows;
}

uint64_t Core8051::CyclesToOverflow2(uint64_t k) const {
    const uint8_t t2con = SfrAt(kT2con);
    const bool baud = t2con & (kT2conRclk | kT2conTclk);
    const bool capture = !baud && (t2con & kT2conCpRl2);
    const uint64_t count = uint64_t(SfrAt(kTh2)) << 8 | SfrAt(kTl2);
    const uint64_t reload = uint64_t(SfrAt(kRcap2h)) << 8 | SfrAt(kRcap2l);
    const uint64_t period = capture ? 65536u : 65536u - reload;
    const uint64_t increments = (65536u - count) + (k - 1) * period;
    // As baud-rate generator it counts at half the oscillator: 6 per cycle.
    const uint64_t rate = baud ? 6 : 1;
    return (increments + rate - 1) / rate;
}

// ---- time ----

void Core8051::AdvanceTimers(uint64_t cycles) {
    const uint8_t tmod = SfrAt(kTmod);
    uint64_t t1Overflows = 0;
    uint64_t t2Overflows = 0;
    if (Timer01Runs(0) && !(tmod & kCounter[0])) AdvanceTimer01(0, cycles);
    if ((tmod & 3) == 3 && (SfrAt(kTcon) & kTconTr1)) {  // TH0 as timer, on TR1 and TF1
        uint8_t& th0 = SfrAt(kTh0);
        const uint64_t total = th0 + cycles;
        th0 = uint8_t(total);
        if (total >> 8) SfrAt(kTcon) |= kTconTf1;
    }
    if (Timer01Runs(1) && !(tmod & kCounter[1])) t1Overflows = AdvanceTimer01(1, cycles);
    const uint8_t t2con = SfrAt(kT2con);
    if (Timer2Runs() && !(t2con & kT2conCt2)) {
        t2Overflows = AdvanceTimer2(cycles * ((t2con & (kT2conRclk | kT2conTclk)) ? 6 : 1));
    }
    if (txBusy_ || rxBusy_) SerialProgress(t1Overflows, t2Overflows, cycles);
}

void Core8051::SyncTo(uint64_t now) {
    if (now <= synced_) return;
    const uint64_t elapsed = now - synced_;
    synced_ = now;
    if (!poweredDown_) AdvanceTimers(elapsed);
}

// The next cycle at which something visible happens, assuming no program
// action: a timer overflow that sets a clear flag, the end of a byte.
uint64_t Core8051::NextEvent() const {
    const uint8_t tmod = SfrAt(kTmod);
    const uint8_t tcon = SfrAt(kTcon);
    const uint8_t t2con = SfrAt(kT2con);
    const bool t0Mode3 = (tmod & 3) == 3;
    const bool t1Counts = Timer01Runs(1) && !(tmod & kCounter[1]);
    const bool t2Counts = Timer2Runs() && !(t2con & kT2conCt2);
    uint64_t next = kNever;
    if (!(tcon & kTconTf0) && Timer01Runs(0) && !(tmod & kCounter[0])) next = std::min(next, CyclesToOverflow01(0, 1));
    if (!(tcon & kTconTf1)) {
        if (t0Mode3 && (tcon & kTconTr1)) next = std::min<uint64_t>(next, 256u - SfrAt(kTh0));
        if (!t0Mode3 && t1Counts) next = std::min(next, CyclesToOverflow01(1, 1));
    }
    if (!(t2con & (kT2conTf2 | kT2conRclk | kT2conTclk)) && t2Counts) next = std::min(next, CyclesToOverflow2(1));
    auto serialEnd = [&](BaudClock clock, uint64_t left) -> uint64_t {
        switch (clock) {
            case BaudClock::kCycles: return left;
            case BaudClock::kTimer1: return t1Counts ? CyclesToOverflow01(1, left) : kNever;
            case BaudClock::kTimer2: return t2Counts ? CyclesToOverflow2(left) : kNever;
        }
        return kNever;
    };
    if (txBusy_) next = std::min(next, serialEnd(txClock_, txLeft_));
    if (rxBusy_) next = std::min(next, serialEnd(rxClock_, rxLeft_));
    return next == kNever ? kNever : synced_ + next;
}

// After an instruction at or past the deadline: bring everything up to
// date, accept an interrupt if one may be, and find the next deadline.
void Core8051::Service() {
    SyncTo(cycles_);
    if (poweredDown_) {
        deadline_ = kNever;
        return;
    }
    if (cycles_ >= levelSampleAt_) UpdateLevelInterrupts();
    StartReceiveIfReady();
    if (skipInterrupt_) {
        skipInterrupt_ = false;
    } else if (const int source = PendingInterrupt(); source >= 0) {
        EnterInterrupt(source);
    }
    deadline_ = PendingInterrupt() >= 0 ? 0 : NextEvent();
    if (levelSampleAt_ > cycles_) deadline_ = std::min(deadline_, levelSampleAt_);
}

void Core8051::IdleFor(uint64_t& budget) {
    while (budget > 0 && idle_ && !poweredDown_) {
        const uint64_t step = deadline_ > cycles_ ? std::min(budget, deadline_ - cycles_) : 1;
        cycles_ += step;
        budget -= step;
        Service();
    }
}

// ---- interrupts ----

// The source to enter now, or -1: a high-priority request unless a high
// handler runs, else a low one when no handler runs; polling order within
// a level.
int Core8051::PendingInterrupt() const {
    const uint8_t ie = SfrAt(kIe);
    if (!(ie & kIeEa)) return -1;
    const uint8_t tcon = SfrAt(kTcon);
    uint8_t requests = 0;
    if (tcon & kTconIe0) requests |= 1u << kInt0;
    if (tcon & kTconTf0) requests |= 1u << kTimer0;
    if (tcon & kTconIe1) requests |= 1u << kInt1;
    if (tcon & kTconTf1) requests |= 1u << kTimer1;
    if (SfrAt(kScon) & (kSconRi | kSconTi)) requests |= 1u << kSerial;
    if (SfrAt(kT2con) & (kT2conTf2 | kT2conExf2)) requests |= 1u << kTimer2;
    requests &= ie;
    if (!requests) return -1;
    if (!(inService_ & 2)) {
        if (const uint8_t high = requests & SfrAt(kIp)) return std::countr_zero(high);
    }
    if (inService_ == 0) return std::countr_zero(requests);
    return -1;
}

// A hardware LCALL to the vector. TF0/TF1 and edge-triggered IE0/IE1 are
// cleared here; level-triggered IE0/IE1, RI/TI, TF2/EXF2 stay for the
// handler to clear.
void Core8051::EnterInterrupt(int source) {
    uint8_t& sp = SfrAt(kSp);
    sp = uint8_t(sp + 1);
    iram_[sp] = uint8_t(pc_);
    sp = uint8_t(sp + 1);
    iram_[sp] = uint8_t(pc_ >> 8);
    if (recordCalls_) RecordCall(uint16_t(0x03 + 8 * source), pc_, true);
    pc_ = uint16_t(0x03 + 8 * source);
    inService_ = static_cast<uint8_t>(inService_ | ((SfrAt(kIp) >> source) & 1 ? 2 : 1));
    uint8_t& tcon = SfrAt(kTcon);
    switch (source) {
        case kInt0:
            if (tcon & kTconIt0) tcon &= uint8_t(~kTconIe0);
            break;
        case kTimer0: tcon &= uint8_t(~kTconTf0); break;
        case kInt1:
            if (tcon & kTconIt1) tcon &= uint8_t(~kTconIe1);
            break;
        case kTimer1: tcon &= uint8_t(~kTconTf1); break;
        default: break;
    }
    if (idle_) {
        idle_ = false;
        SfrAt(kPcon) &= uint8_t(~kPconIdl);
    }
    cycles_ += s51Timing_ ? 1 : 2;
    ++interruptCount_;
}

void Core8051::OnReti() {
    // The higher running level ends.
    if (inService_ & 2) {
        inService_ &= 1;
    } else {
        inService_ = 0;
    }
    skipInterrupt_ = true;
    deadline_ = 0;
}

// Level-triggered INT0/INT1: IE0/IE1 follow the pin (low = request).
void Core8051::UpdateLevelInterrupts() {
    uint8_t& tcon = SfrAt(kTcon);
    const uint8_t p3 = SfrAt(kP3) & pins_[3];
    if (!(tcon & kTconIt0)) tcon = uint8_t(p3 & kIntPin[0] ? tcon & ~kTconIe0 : tcon | kTconIe0);
    if (!(tcon & kTconIt1)) tcon = uint8_t(p3 & kIntPin[1] ? tcon & ~kTconIe1 : tcon | kTconIe1);
}

// ---- pins ----

void Core8051::CountEdge(unsigned timer) {
    const uint8_t tmod = SfrAt(kTmod);
    if (timer < 2) {
        if (!(tmod & kCounter[timer]) || !Timer01Runs(timer)) return;
        const uint64_t overflows = AdvanceTimer01(timer, 1);
        if (timer == 1 && (txBusy_ || rxBusy_)) SerialProgress(overflows, 0, 0);
        return;
    }
    const uint8_t t2con = SfrAt(kT2con);
    if (!(t2con & kT2conCt2) || !Timer2Runs()) return;
    const uint64_t overflows = AdvanceTimer2(1);
    if (txBusy_ || rxBusy_) SerialProgress(0, overflows, 0);
}

// Falling edges on P1/P3 since the levels `oldP1`/`oldP3` (latch AND pins).
void Core8051::PinsChanged(uint8_t oldP1, uint8_t oldP3) {
    const uint8_t fell3 = uint8_t(oldP3 & ~(SfrAt(kP3) & pins_[3]));
    const uint8_t fell1 = uint8_t(oldP1 & ~(SfrAt(kP1) & pins_[1]));
    uint8_t& tcon = SfrAt(kTcon);
    if ((fell3 & kIntPin[0]) && (tcon & kTconIt0)) tcon |= kTconIe0;
    if ((fell3 & kIntPin[1]) && (tcon & kTconIt1)) tcon |= kTconIe1;
    if (fell3 & kCountPin[0]) CountEdge(0);
    if (fell3 & kCountPin[1]) CountEdge(1);
    if (fell1 & kT2Pin) CountEdge(2);
    uint8_t& t2con = SfrAt(kT2con);
    if ((fell1 & kT2exPin) && (t2con & kT2conExen2)) {
        t2con |= kT2conExf2;
        if (!(t2con & (kT2conRclk | kT2conTclk))) {
            if (t2con & kT2conCpRl2) {  // capture
                SfrAt(kRcap2l) = SfrAt(kTl2);
                SfrAt(kRcap2h) = SfrAt(kTh2);
            } else {  // reload
                SfrAt(kTl2) = SfrAt(kRcap2l);
                SfrAt(kTh2) = SfrAt(kRcap2h);
            }
        }
    }
    if (accessDelay_) {
        levelSampleAt_ = cycles_ + accessDelay_ + 1;
    } else {
        UpdateLevelInterrupts();
    }
    deadline_ = 0;
}

void Core8051::SetPortPins(unsigned port, uint8_t levels) {
    SyncTo(cycles_);
    const uint8_t oldP1 = SfrAt(kP1) & pins_[1];
    const uint8_t oldP3 = SfrAt(kP3) & pins_[3];
    pins_[port & 3] = levels;
    if ((port & 3) == 1 || (port & 3) == 3) PinsChanged(oldP1, oldP3);
}

// ---- serial port ----

void Core8051::StartTransmit(uint8_t value) {
    const unsigned mode = SfrAt(kScon) >> 6;
    const bool smod = SfrAt(kPcon) & kPconSmod;
    txByte_ = value;
    txBusy_ = true;
    if (mode == 0) {  // shift register: one bit per machine cycle
        txClock_ = BaudClock::kCycles;
        txLeft_ = 8;
    } else if (mode == 2) {  // 11 bits at 1/32 (1/64 without SMOD) of the oscillator
        txClock_ = BaudClock::kCycles;
        txLeft_ = (11u * (smod ? 16u : 32u) + 11u) / 12u;
    } else {  // start, 8 (or 9) data bits, stop; 16 or 32 timer overflows a bit
        const uint64_t bits = mode == 1 ? 10 : 11;
        if (SfrAt(kT2con) & kT2conTclk) {
            txClock_ = BaudClock::kTimer2;
            txLeft_ = bits * 16;
        } else {
            txClock_ = BaudClock::kTimer1;
            txLeft_ = bits * (smod || s51Timing_ ? 16 : 32);
        }
    }
}

void Core8051::StartReceiveIfReady() {
    if (rxBusy_ || !(SfrAt(kScon) & kSconRen) || serialInAt_ >= serialIn_.size()) return;
    rxByte_ = uint8_t(serialIn_[serialInAt_++]);
    if (serialInAt_ == serialIn_.size()) {
        serialIn_.clear();
        serialInAt_ = 0;
    }
    rxBusy_ = true;
    const unsigned mode = SfrAt(kScon) >> 6;
    const bool smod = SfrAt(kPcon) & kPconSmod;
    if (mode == 0) {
        rxClock_ = BaudClock::kCycles;
        rxLeft_ = 8;
    } else if (mode == 2) {
        rxClock_ = BaudClock::kCycles;
        rxLeft_ = (11u * (smod ? 16u : 32u) + 11u) / 12u;
    } else {
        const uint64_t bits = mode == 1 ? 10 : 11;
        if (SfrAt(kT2con) & kT2conRclk) {
            rxClock_ = BaudClock::kTimer2;
            rxLeft_ = bits * 16;
        } else {
            rxClock_ = BaudClock::kTimer1;
            rxLeft_ = bits * (smod || s51Timing_ ? 16 : 32);
        }
    }
}

void Core8051::SerialProgress(uint64_t t1Overflows, uint64_t t2Overflows, uint64_t cycles) {
    auto units = [&](BaudClock clock) {
        return clock == BaudClock::kTimer1 ? t1Overflows : clock == BaudClock::kTimer2 ? t2Overflows : cycles;
    };
    uint8_t& scon = SfrAt(kScon);
    if (txBusy_) {
        const uint64_t n = units(txClock_);
        if (n >= txLeft_) {
            txBusy_ = false;
            scon |= kSconTi;
            serialOut_.push_back(char(txByte_));
        } else {
            txLeft_ -= n;
        }
    }
    if (rxBusy_) {
        const uint64_t n = units(rxClock_);
        if (n >= rxLeft_) {
            rxBusy_ = false;
            if (!(scon & kSconRi)) {  // else overrun: the byte is lost
                SfrAt(kSbuf) = rxByte_;
                scon |= kSconRi;
                if (scon >> 6) scon |= kSconRb8;  // the stop bit
            }
            deadline_ = 0;  // the next byte may start
        } else {
            rxLeft_ -= n;
        }
    }
}

std::string Core8051::TakeSerialOutput() {
    std::string out;
    out.swap(serialOut_);
    return out;
}

void Core8051::FeedSerialInput(std::string_view bytes) {
    serialIn_.append(bytes);
    deadline_ = 0;
}

// ---- SFR hooks ----

uint8_t Core8051::ReadPeripheral(uint8_t address) const {
    // Counters move lazily: bring them to the moment of the access.
    const_cast<Core8051*>(this)->SyncTo(cycles_ + accessDelay_);
    return SfrAt(address);
}

void Core8051::WritePeripheral(uint8_t address, uint8_t value) {
    SyncTo(cycles_ + accessDelay_);
    const uint8_t oldP1 = SfrAt(kP1) & pins_[1];
    const uint8_t oldP3 = SfrAt(kP3) & pins_[3];
    // SBUF's SFR byte is the receive buffer; a write goes to the transmitter.
    if (address != kSbuf) SfrAt(address) = value;
    switch (address) {
        case kSbuf: StartTransmit(value); break;
        case kIe:
        case kIp:
            // Only an instruction's write delays the next interrupt; a debugger's
            // between runs does not.
            if (accessDelay_) skipInterrupt_ = true;
            break;
        case kPcon:
            if (value & kPconPd) {
                poweredDown_ = true;
            } else if (value & kPconIdl) {
                idle_ = true;
            }
            break;
        case kP1:
        case kP3: PinsChanged(oldP1, oldP3); break;
        default: break;
    }
    deadline_ = 0;
}

void Core8051::ResetPeripherals() {
    synced_ = cycles_;
    levelSampleAt_ = 0;
    deadline_ = 0;
    inService_ = 0;
    skipInterrupt_ = false;
    idle_ = false;
    poweredDown_ = false;
    txBusy_ = false;
    rxBusy_ = false;
}

}  // namespace zelkar::sim8051
