// Where an 8051 bit lives: bit addresses 00-7F are the bits of DATA
// 20h-2Fh, 80-FF the bits of the SFRs whose address ends in 0 or 8.
#pragma once

#include <cstdint>
#include <optional>

#include "debugmodel/target_view.h"

namespace zelkar::debug {

struct BitLocation {
    tool::Space space;     // Data or Sfr
    std::uint8_t address;  // the byte that holds it
    std::uint8_t bit;      // 0-7
};

constexpr BitLocation LocateBit(std::uint8_t bitAddress) {
    if (bitAddress < 0x80) {
        return {tool::Space::Data, static_cast<std::uint8_t>(0x20 + bitAddress / 8),
                static_cast<std::uint8_t>(bitAddress % 8)};
    }
    return {tool::Space::Sfr, static_cast<std::uint8_t>(bitAddress & 0xF8), static_cast<std::uint8_t>(bitAddress & 7)};
}

// The bit's value, or nullopt when its byte cannot be read.
std::optional<bool> ReadBit(TargetView& target, std::uint8_t bitAddress);

}  // namespace zelkar::debug
