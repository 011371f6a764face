/*
 * Fetches the byte that holds the bit, then shifts the bit down: 0x93 is bit 3 of SFR 90h.
 */
#include "debugmodel/bit_address.h"

namespace zelkar::debug {

std::optional<bool> ReadBit(TargetView& target, std::uint8_t bitAddress) {
    const BitLocation where = LocateBit(bitAddress);
    std::uint8_t byte = 0;
    if (!target.Read(where.space, where.address, &byte, 1)) return std::nullopt;
    return ((byte >> where.bit) & 1) != 0;
}

}  // namespace zelkar::debug
