/*
 * Initialises and resets the core, keeps its record of open calls in step with SP, limits the
 * readable flash, and writes single bits.
 */
#include "sim8051/core8051.h"

#include <algorithm>
#include <stdexcept>

namespace zelkar::sim8051 {

Core8051::Core8051() {
    std::fill(std::begin(iram_), std::end(iram_), 0);
    std::fill(std::begin(code_), std::end(code_), 0);
    std::fill(std::begin(xdata_), std::end(xdata_), 0);
    // Pins are outside levels, so Reset leaves them alone and they are set here.
    std::fill(std::begin(pins_), std::end(pins_), 0xFF);
    Reset();
}

void Core8051::Reset() {
    std::fill(std::begin(sfr_), std::end(sfr_), 0);
    SfrAt(sfr::kSp) = sfr::kResetSp;
    for (uint8_t port : {sfr::kP0, sfr::kP1, sfr::kP2, sfr::kP3}) SfrAt(port) = sfr::kResetPort;
    pc_ = 0;
    calls_.clear();
    ResetPeripherals();
}

void Core8051::RecordCalls(bool on) {
    recordCalls_ = on;
    calls_.clear();
}

// Runs after the push. With a record at SP 0x09, a nested call arrives at 0x0B and keeps it, as
// 0x09 + 2 is not above 0x0B.
void Core8051::RecordCall(uint16_t target, uint16_t returnAddress, bool interrupt) {
    const uint8_t sp = Sp();
    // Return addresses the stack no longer holds (SP was moved down
    // without a return) go first: any above SP before this push.
    while (!calls_.empty() && calls_.back().sp + 2 > sp) calls_.pop_back();
    calls_.push_back(CallRecord{target, returnAddress, sp, interrupt});
}

void Core8051::RecordReturn() {
    const uint8_t sp = Sp();
    while (!calls_.empty() && calls_.back().sp > sp) calls_.pop_back();
}

void Core8051::SetFlashSize(uint32_t bytes) {
    if (bytes == 0 || bytes > kCodeSize) throw std::invalid_argument("flash size must be 1..65536 bytes");
    flashSize_ = bytes;
}

void Core8051::WriteBit(uint8_t bit, bool value) {
    const uint8_t address = BitByte(bit);
    const uint8_t mask = uint8_t(1u << (bit & 7));
    // Reading the latch keeps a pin held low outside from being written back as 0 into
    // neighbouring port bits.
    const uint8_t old = ReadDirectLatch(address);
    WriteDirect(address, value ? uint8_t(old | mask) : uint8_t(old & ~mask));
}

}  // namespace zelkar::sim8051
