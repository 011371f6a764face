// Code addresses where Core8051::Run stops: one bit per address, so the
// check per instruction is a load and a shift.
#pragma once

#include <array>
#include <cstdint>

namespace zelkar::sim8051 {

class BreakpointSet {
public:
    void Add(uint16_t address) { bits_[address >> 6] |= Bit(address); }
    void Remove(uint16_t address) { bits_[address >> 6] &= ~Bit(address); }
    void Clear() { bits_.fill(0); }
    bool Contains(uint16_t address) const { return (bits_[address >> 6] & Bit(address)) != 0; }

private:
    static constexpr uint64_t Bit(uint16_t address) { return uint64_t{1} << (address & 63); }
    std::array<uint64_t, 65536 / 64> bits_{};
};

}  // namespace zelkar::sim8051
